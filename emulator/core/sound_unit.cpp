#include "core/sound_unit.h"

#include <algorithm>

#include "core/bus.h"
#include "core/console.h"
#include "core/cycles.h"

namespace {

// Register offsets inside a channel's 0x40 bytes.
enum : uint32_t {
    kINT = 0x00,
    kLRV = 0x04,
    kFQL = 0x08,
    kFQH = 0x0C,
    kEV0 = 0x10,
    kEV1 = 0x14,
    kRAM = 0x18,
    kSWP = 0x1C
};

// The unit's time bases, in samples of 5 MHz / 120: the interval counts 3.84 ms, the
// envelope steps every 15.36 ms, sweep and modulation every 0.96 ms or 7.68 ms.
constexpr uint32_t kIntervalSamples = 160;
constexpr uint32_t kEnvelopeSamples = 640;
constexpr uint32_t kSweepFastSamples = 40;
constexpr uint32_t kSweepSlowSamples = 320;
// The noise generator steps ten times slower than a waveform position: 500 kHz / (2048 - F).
constexpr uint32_t kNoiseTickScale = 10;
// The shift register bit each tap setting XORs with bit 7.
constexpr uint8_t kNoiseTaps[8] = {14, 10, 13, 4, 8, 6, 9, 11};

uint8_t reg(const Console& c, int ch, uint32_t r) {
    return c.soundBlock[kChannelRegisters + 0x40 * ch + r];
}

uint16_t registerFrequency(const Console& c, int ch) {
    return static_cast<uint16_t>(((reg(c, ch, kFQH) & 0x07) << 8) | reg(c, ch, kFQL));
}

uint32_t stepTicks(int ch, uint16_t frequency) {
    const uint32_t period = 2048u - frequency;
    return ch == 5 ? period * kNoiseTickScale : period;
}

uint32_t envelopeInterval(const Console& c, int ch) {
    return ((reg(c, ch, kEV0) & 0x07) + 1) * kEnvelopeSamples;
}

// Samples between two sweep or modulation steps; 0: the setting does nothing.
uint32_t sweepInterval(const Console& c) {
    const uint8_t swp = reg(c, 4, kSWP);
    const uint32_t steps = (swp >> 4) & 0x07;
    return steps * (swp & 0x80 ? kSweepSlowSamples : kSweepFastSamples);
}

bool anyActive(const SoundUnit& u) {
    for (const SoundChannel& ch : u.channels)
        if (ch.active) return true;
    return false;
}

void start(Console& c, int n) {
    SoundChannel& ch = c.soundUnit.channels[n];
    // A waveform number past the fifth keeps the channel from starting.
    if (n < 5 && (reg(c, n, kRAM) & 0x07) >= kWaveTables) {
        ch.active = 0;
        return;
    }
    ch.active = 1;
    ch.position = 0;
    ch.frequency = registerFrequency(c, n);
    ch.phase = stepTicks(n, ch.frequency);
    ch.intervalLeft = ((reg(c, n, kINT) & 0x1F) + 1) * kIntervalSamples;
    ch.envelope = reg(c, n, kEV0) >> 4;
    ch.envelopeLeft = envelopeInterval(c, n);
    ch.modulationIndex = 0;
    ch.modulating = 1;
    ch.sweepLeft = sweepInterval(c);
    ch.noise = 0x7FFF;
}

void envelopeStep(Console& c, int n, SoundChannel& ch) {
    const uint8_t ev0 = reg(c, n, kEV0);
    const bool repeat = reg(c, n, kEV1) & 0x02;
    if (ev0 & 0x08) {
        if (ch.envelope < 15)
            ++ch.envelope;
        else if (repeat)
            ch.envelope = ev0 >> 4;
    } else {
        if (ch.envelope > 0)
            --ch.envelope;
        else if (repeat)
            ch.envelope = ev0 >> 4;
    }
}

// Channel 5's sweep (the working frequency grows or shrinks by itself shifted right; past
// 2047 the channel stops) or modulation (the register frequency plus the table's next
// signed byte, wrapped to 11 bits; without repeat the last value stays).
void sweepStep(Console& c, SoundChannel& ch) {
    const uint8_t ev1 = reg(c, 4, kEV1);
    const uint8_t swp = reg(c, 4, kSWP);
    if (ev1 & 0x10) {
        if (!ch.modulating) return;
        const auto delta =
            static_cast<int8_t>(c.soundBlock[kModulationTable + 4 * ch.modulationIndex]);
        ch.frequency = static_cast<uint16_t>((registerFrequency(c, 4) + delta) & 0x7FF);
        if (++ch.modulationIndex == kWaveSamples) {
            ch.modulationIndex = 0;
            if (!(ev1 & 0x20)) ch.modulating = 0;
        }
        return;
    }
    const uint32_t delta = ch.frequency >> (swp & 0x07);
    const uint32_t next = swp & 0x08 ? ch.frequency + delta : ch.frequency - delta;
    if (next > 0x7FF) {
        ch.active = 0;
        return;
    }
    ch.frequency = static_cast<uint16_t>(next);
}

void noiseSteps(Console& c, SoundChannel& ch, uint32_t steps) {
    const uint8_t tap = kNoiseTaps[(reg(c, 5, kEV1) >> 4) & 0x07];
    uint32_t r = ch.noise;
    for (uint32_t i = 0; i < steps; ++i)
        r = ((r << 1) | (((r >> 7) ^ (r >> tap)) & 1)) & 0x7FFF;
    ch.noise = static_cast<uint16_t>(r);
}

// One sample's time for a channel: its counters, then its waveform or noise position.
void advance(Console& c, int n, SoundChannel& ch) {
    if ((reg(c, n, kINT) & 0x20) && --ch.intervalLeft == 0) {
        ch.active = 0;
        return;
    }
    if ((reg(c, n, kEV1) & 0x01) && --ch.envelopeLeft == 0) {
        ch.envelopeLeft = envelopeInterval(c, n);
        envelopeStep(c, n, ch);
    }
    if (n == 4 && (reg(c, 4, kEV1) & 0x40)) {
        const uint32_t interval = sweepInterval(c);
        if (interval != 0 && (ch.sweepLeft == 0 || --ch.sweepLeft == 0)) {
            ch.sweepLeft = interval;
            sweepStep(c, ch);
            if (!ch.active) return;
        }
    }
    uint32_t ticks = kUnitTicksPerSample;
    if (ch.phase > ticks) {
        ch.phase -= ticks;
        return;
    }
    ticks -= ch.phase;
    const uint32_t period = stepTicks(n, ch.frequency);
    const uint32_t steps = 1 + ticks / period;
    ch.phase = period - ticks % period;
    if (n == 5)
        noiseSteps(c, ch, steps);
    else
        ch.position = static_cast<uint8_t>((ch.position + steps) % kWaveSamples);
}

uint32_t sampleOf(const Console& c, int n, const SoundChannel& ch) {
    if (n == 5) return (ch.noise & 1) ? 0 : 63;
    const uint32_t table = reg(c, n, kRAM) & 0x07;
    return c.soundBlock[0x80 * table + 4 * ch.position] & 0x3F;
}

// A side's volume: the envelope times the level, eighths, one more when neither is zero.
uint32_t volume(uint32_t envelope, uint32_t level) {
    const uint32_t product = envelope * level;
    return product ? (product >> 3) + 1 : 0;
}

int16_t outputStage(SoundUnit& u, int side, int32_t in) {
    // A first-order high-pass with its corner near 6 Hz, in fixed point: the same samples
    // on every host.
    u.filtered[side] += (in - u.lastIn[side]) * 256 - (u.filtered[side] >> 10);
    u.lastIn[side] = in;
    return static_cast<int16_t>(std::clamp(u.filtered[side] >> 8, -32768, 32767));
}

void makeSample(Console& c) {
    SoundUnit& u = c.soundUnit;
    int32_t left = 0, right = 0;
    for (int n = 0; n < kSoundChannels; ++n) {
        SoundChannel& ch = u.channels[n];
        if (!ch.active) continue;
        advance(c, n, ch);
        if (!ch.active) continue;
        const uint32_t sample = sampleOf(c, n, ch);
        const uint8_t lrv = reg(c, n, kLRV);
        left += static_cast<int32_t>(sample * volume(ch.envelope, lrv >> 4));
        right += static_cast<int32_t>(sample * volume(ch.envelope, lrv & 0x0F));
    }
    // Six channels reach 6 x 63 x 29 = 10,962; twice that leaves room for the filter.
    std::vector<int16_t>& out = c.soundFrame.samples;
    out.push_back(outputStage(u, 0, left * 2));
    out.push_back(outputStage(u, 1, right * 2));
}

void runTo(Console& c, uint64_t unitClock) {
    SoundFrame& f = c.soundFrame;
    if (unitClock <= f.unitClock) return;
    uint64_t clocks = unitClock - f.unitClock;
    f.unitClock = unitClock;
    SoundUnit& u = c.soundUnit;
    while (clocks > 0) {
        const uint32_t toSample = kClocksPerSample - u.clockInSample;
        if (clocks < toSample) {
            u.clockInSample += static_cast<uint32_t>(clocks);
            return;
        }
        clocks -= toSample;
        u.clockInSample = 0;
        makeSample(c);
    }
}

void writeRegister(Console& c, uint32_t offset, uint8_t value) {
    SoundUnit& u = c.soundUnit;
    if (offset == kSoundStop) {
        if (value & 0x01)
            for (SoundChannel& ch : u.channels)
                ch.active = 0;
        return;
    }
    if (offset >= kSoundStop) return;
    const int n = static_cast<int>((offset - kChannelRegisters) / 0x40);
    const uint32_t r = (offset - kChannelRegisters) % 0x40;
    SoundChannel& ch = u.channels[n];
    switch (r) {
    case kINT:
        if (value & 0x80)
            start(c, n);
        else
            ch.active = 0;
        return;
    case kFQL:
    case kFQH: ch.frequency = registerFrequency(c, n); return;
    case kEV0: ch.envelope = value >> 4; return;
    case kEV1:
        if (n == 5) ch.noise = 0x7FFF;
        return;
    case kRAM: ch.position = 0; return;
    default: return;
    }
}

} // namespace

void soundBeginFrame(Console& c) {
    SoundFrame& f = c.soundFrame;
    f.clockAtStart = c.clock.cycles;
    f.unitClockAtStart = f.unitClock;
    f.samples.clear();
}

void soundCatchUp(Console& c) {
    SoundFrame& f = c.soundFrame;
    const uint64_t run = c.clock.cycles > f.clockAtStart ? c.clock.cycles - f.clockAtStart : 0;
    runTo(c, f.unitClockAtStart + run);
}

void soundEndFrame(Console& c) {
    soundCatchUp(c);
}

void soundWrite(Console& c, uint32_t offset, uint32_t width, uint32_t value) {
    soundCatchUp(c);
    // The waveform memories take no writes while any channel plays, the modulation table
    // none while channel 5 does.
    if (offset < kModulationTable && anyActive(c.soundUnit)) return;
    if (offset >= kModulationTable && offset < kModulationTable + 0x80 &&
        c.soundUnit.channels[4].active)
        return;
    uint8_t* p = c.soundBlock + offset;
    if (width == 1)
        *p = static_cast<uint8_t>(value);
    else if (width == 2)
        store16(p, static_cast<uint16_t>(value));
    else
        store32(p, value);
    // The registers sit on the low byte of each word.
    if (offset >= kChannelRegisters && (offset & 3) == 0)
        writeRegister(c, offset, static_cast<uint8_t>(value));
}

void soundReset(Console& c) {
    c.soundUnit = SoundUnit{};
}
