// The console's sound unit: five wave channels playing the 32-sample, 6-bit waveform
// memories, channel 5's sweep and modulation, channel 6's noise generator, each with its
// interval, envelope and left/right levels. It runs in console time: the bus catches it up
// to the processor's clock before a register write, the frame catches it up at its end,
// and it makes 16-bit stereo samples at 5 MHz / 120 (one every 480 processor clocks).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Console;

inline constexpr int kSoundChannels = 6;
inline constexpr int kWaveSamples = 32;
inline constexpr int kWaveTables = 5;
inline constexpr uint32_t kClocksPerSample = 480;    // 20 MHz / (5 MHz / 120)
inline constexpr uint32_t kUnitTicksPerSample = 120; // of the unit's 5 MHz clock

// Offsets in the sound block (0x01000000-0x010005FF).
inline constexpr uint32_t kModulationTable = 0x280;  // 32 signed bytes, one a word
inline constexpr uint32_t kChannelRegisters = 0x400; // 0x40 a channel
inline constexpr uint32_t kSoundStop = 0x580;        // SSTOP

// One channel's running state; its settings live in the register bytes of the sound block.
struct SoundChannel {
    uint8_t active = 0;
    uint8_t position = 0; // the waveform sample playing
    uint8_t envelope = 0; // 0-15
    uint8_t modulationIndex = 0;
    uint8_t modulating = 0;    // the modulation table has not run out
    uint16_t frequency = 0;    // the working value, which sweep and modulation change
    uint16_t noise = 0x7FFF;   // the 15-bit shift register
    uint32_t phase = 0;        // unit ticks until the next waveform position or noise step
    uint32_t intervalLeft = 0; // samples until the interval stops the channel
    uint32_t envelopeLeft = 0; // samples until the envelope's next step
    uint32_t sweepLeft = 0;    // samples until the next sweep or modulation step
    bool operator==(const SoundChannel&) const = default;
};

struct SoundUnit {
    SoundChannel channels[kSoundChannels]{};
    uint32_t clockInSample = 0; // processor clocks run since the last sample
    // The output stage's DC removal (the console's coupling capacitor), per side: the last
    // input and the filter's value in 1/256.
    int32_t lastIn[2] = {0, 0};
    int32_t filtered[2] = {0, 0};
    bool operator==(const SoundUnit&) const = default;
};

// The frame being run: where it started on the processor's clock and on the unit's own.
struct SoundFrame {
    uint64_t clockAtStart = 0;
    uint64_t unitClockAtStart = 0; // sound time, in processor clocks
    uint64_t unitClock = 0;        // sound time caught up to
    std::vector<int16_t> samples;  // the frame's output, interleaved left and right
};

// Starts a frame at the processor's current clock. Clears the frame's samples.
void soundBeginFrame(Console& console);
// Makes the samples up to the processor's current clock.
void soundCatchUp(Console& console);
// Makes the rest of the frame's samples.
void soundEndFrame(Console& console);
// A write of `width` bytes at `offset` of the sound block (aligned to the width): stored
// unless the unit refuses it (waveform memory while a channel plays, the modulation table
// while channel 5 plays), then acted on as a register write of its low byte.
void soundWrite(Console& console, uint32_t offset, uint32_t width, uint32_t value);
// Every channel stopped, the output stage at rest (power-on, reset).
void soundReset(Console& console);

// The sound unit's running state in a state file (see state_archive.h; its settings are
// the sound block's bytes), each field checked on the way in.
template <class Archive> void stateFields(Archive& a, SoundUnit& unit) {
    for (int n = 0; n < kSoundChannels; ++n) {
        SoundChannel& ch = unit.channels[n];
        a.u8(ch.active);
        a.u8(ch.position);
        a.u8(ch.envelope);
        a.u8(ch.modulationIndex);
        a.u8(ch.modulating);
        a.u16(ch.frequency);
        a.u16(ch.noise);
        a.u32(ch.phase);
        a.u32(ch.intervalLeft);
        a.u32(ch.envelopeLeft);
        a.u32(ch.sweepLeft);
        a.check(ch.active <= 1 && ch.modulating <= 1 && ch.position < kWaveSamples &&
                    ch.envelope <= 15 && ch.modulationIndex < kWaveSamples &&
                    ch.frequency <= 0x7FF && ch.noise <= 0x7FFF && ch.phase <= 10 * 2048 &&
                    ch.intervalLeft <= 32 * 160 && ch.envelopeLeft <= 8 * 640 &&
                    ch.sweepLeft <= 7 * 320,
                [&] { return "channel " + std::to_string(n + 1) + " is out of range"; });
    }
    a.u32(unit.clockInSample);
    for (int side = 0; side < 2; ++side) {
        uint32_t in = static_cast<uint32_t>(unit.lastIn[side]);
        uint32_t filtered = static_cast<uint32_t>(unit.filtered[side]);
        a.u32(in);
        a.u32(filtered);
        unit.lastIn[side] = static_cast<int32_t>(in);
        unit.filtered[side] = static_cast<int32_t>(filtered);
    }
    a.check(unit.clockInSample < kClocksPerSample && unit.lastIn[0] >= 0 && unit.lastIn[1] >= 0 &&
                unit.lastIn[0] <= 2 * 6 * 63 * 29 && unit.lastIn[1] <= 2 * 6 * 63 * 29,
            [] { return std::string("output stage out of range"); });
}
