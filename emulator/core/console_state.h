// The whole console in a state file (format in state_file.h) and back.
//
// Each chip lists its fields once, beside its code (`stateFields`, see state_archive.h);
// the sections of format version 1, in the order written:
//   CPU       r0-r31, PC, system-register slots 0-31, then the deferred flags (the parts
//             Z, S, OV and CY are computed from while a batch runs: zero, sign, overflow,
//             carry), 4 bytes each: 276 bytes
//   HWREGS    CCR CCSR CDTR CDRR SDLR SDHR TLR THR TCR WCR SCR, 1 byte each; then the
//             timer's reload value (2) and the keypad's interrupt request (1): 14 bytes
//   VIPREGS   INTPND INTENB DPSTTS DPCTRL BRTA BRTB BRTC REST FRMCYC CTA XPSTTS XPCTRL VER
//             SPT0-3 GPLT0-3 JPLT0-3 BKCOL, 2 bytes each: 52 bytes
//   VRAM      video memory, 262,144 bytes
//   WRAM      work RAM, 65,536 bytes
//   CARTRAM   cartridge RAM, 32,768 bytes
//   SOUNDBLK  the sound unit's block: waveforms, modulation table, registers, 1,536 bytes
//   TIMING    frame parity (1 byte, 0 or 1); under console time, the cycles the last frame
//             ran past its end (4 bytes, below 400,000) and the cycles until the timer's next
//             step (4 bytes, 0 to 2,000; 0 when it is not counting); then the clocks a
//             hardware read of the keypad still runs (4): 13 bytes
//   SOUNDU    the sound unit's running state: per channel 1-6 playing, waveform position,
//             envelope, modulation index, modulation running (1 byte each), working
//             frequency, noise register (2 each), unit ticks to the next position or noise
//             step, samples left of the interval, to the envelope's and to the sweep's next
//             step (4 each); then the processor clocks into the current sample (4) and per
//             side the output stage's last input and value (4 + 4): 170 bytes. Missing (a
//             state of an earlier layout): every channel stopped. States of that layout
//             also hold SOUNDOUT, the tables of the sound model before, which is not read.
//   VIPUNIT   the video unit between two frames: the pair shown, display frames since the
//             game frame began, SBCOUNT, and OVERTIME and SBOUT as bits 0 and 1: 4 bytes.
//             Missing (an earlier layout): pair 0 shown, a game frame starting next
//   VIPDRAW   a drawing that runs over the end of the frame just run (only then): SBCMP as
//             it began (1 byte after a byte 1), the clocks from the frame's end to the end
//             of the block being drawn (4), each of the 28 blocks' clocks (4 each).
//             Missing: no drawing runs
//   LINK      the link port's running state: phase (1 byte: idle, master, slave waiting,
//             slave shifting), clocks to the transfer's last bit (4), the byte coming in
//             (1), CC-Smp, the link and COMCNT requests and the partner's side of COMCNT as
//             bits 0-3 (1), then the count of signals on their way from the partner (2) and
//             for each the clocks to its arrival and to the transfer's end (4 + 4), its
//             kind, byte and answer (1 + 1 + 1). Missing (an earlier layout): no transfer,
//             the line released
//   IMAGE     optional: the image's file name (UTF-8), for messages
// Fields appended to a section after it was first written are missing from older states,
// which load with their defaults (see state_file.h). The field lists live beside each chip.
// A state is taken and put back between two batches only, never inside an instruction.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/bus.h"
#include "core/console.h"
#include "core/processor_state.h"
#include "core/sound_unit.h"
#include "core/state_file.h"

// A state file, checked completely: it can be put into a console without a fault.
struct ConsoleState {
    Sha1Digest image{};
    std::string imageName;
    std::vector<uint8_t> file;
};

// The console as it is now (call between batches), as a state file of the image given.
std::unique_ptr<ConsoleState> captureConsoleState(const Console& console, const Sha1Digest& image,
                                                  const std::string& imageName);
std::vector<uint8_t> encodeConsoleState(const ConsoleState& state);

// Checks the file completely: format, CRC, sections, values, and that it belongs to the
// image with the SHA-1 expected. On failure returns nullptr with a message in error.
std::unique_ptr<ConsoleState> decodeConsoleState(std::span<const uint8_t> file,
                                                 const Sha1Digest& expected, std::string& error);

// Puts a decoded state into the console (call between batches).
void applyConsoleState(Console& console, const ConsoleState& state);
