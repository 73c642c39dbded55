// The emulated console: every piece of state one machine runs on, in one object. The
// processor, the bus and the chips work on the console they are given; nothing of it is
// shared between machines.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/bus.h"
#include "core/cycles.h"
#include "core/hardware.h"
#include "core/processor_state.h"
#include "core/sound_unit.h"
#include "core/state_file.h"
#include "core/vip_registers.h"
#include "core/vip_unit.h"
#include "korrin/korrin.h"

// One instruction of the cartridge image as the processor loop decoded it, kept so that
// the loop need not fetch and decode it again: the image cannot change while code runs.
// Straight runs of instructions are decoded together and run one after the other without
// a look at the clock between them while `ahead` says no chip can be due before the run
// ends (see runUntilFrameEnd).
struct DecodedOp {
    uint32_t word;      // the instruction, both halfwords
    uint32_t immediate; // its immediate as its handler uses it (see DecodedInstruction)
    uint8_t reg1;
    uint8_t reg2;
    // How far the run goes on from here to its last instruction: in instructions, in
    // clocks (console time) and in bytes.
    uint8_t aheadSteps;
    uint8_t aheadClocks;
    uint16_t aheadBytes;
    uint16_t label; // the loop's handler copy; 0 while not decoded
};
// Decoded entries are allocated zeroed with calloc: pages of the image that never run
// cost no memory.
struct DecodedOpsFree {
    void operator()(DecodedOp* ops) const { std::free(ops); }
};

struct Console {
    Console();

    // ---- Emulated state: plain data, saved and restored as it stands ----------------------
    ProcessorState cpu{};
    FlagState pswFlags{}; // only meaningful while a batch runs
    LinkPort link{};
    Keypad keypad{};
    Timer timer{};
    WaitControl waits{};
    VipRegisters vip{}; // 0 at power-on; a reset leaves it alone
    VideoUnit video{};  // the display and drawing processes
    int32_t frameParity = 0;
    bool halted = false;  // HALT waits for an interrupt
    ConsoleClock clock{}; // console time
    // The chips' events on the clock, added when the console is made.
    EventId timerEvent = 0;
    EventId videoEvent = 0;
    EventId interruptEvent = 0;
    EventId linkEvent = 0;
    uint8_t videoMemory[kVideoMemorySize]{};
    uint8_t soundBlock[kSoundBlockSize]{}; // waveforms, modulation table, registers
    SoundUnit soundUnit{};
    uint8_t workRam[kWorkRamSize]{};
    uint8_t cartridgeRam[kCartridgeRamSize]{};

    // ---- Options the front-end sets --------------------------------------------------
    korrin::CoreOptions options;

    // ---- The cartridge image: read-only, replaced only while emulation is stopped -----
    std::unique_ptr<uint8_t[]> image;
    uint32_t imageSize = 0; // whole KiB; 0 while no image is loaded
    Sha1Digest imageSha1{}; // all zero while no image is loaded
    std::string imageName;  // its file name, which save states record
    // The processor's decoding of the image, one entry per halfword, made as code runs
    // (see DecodedOp); dropped with the image it was made from.
    std::unique_ptr<DecodedOp[], DecodedOpsFree> decodedImage;

    // ---- The frame being run: the sound unit's clock mapping and the samples it made ----
    SoundFrame soundFrame;
};

using korrin::imageSizeError;
using korrin::kMaxImageSize;

// Memory, hardware registers and processor to their start values; cartridge RAM, the
// video registers and the image are kept.
void resetConsole(Console& console);
