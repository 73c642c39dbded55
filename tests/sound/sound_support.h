// The sound unit's tests: small programs that set the unit up, run through the core under
// console timing, and measurements of the samples it hands out. The measurements know
// nothing of the unit's code: they look at edges, zero crossings and amplitudes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "core/bus.h"
#include "core/core_access.h"
#include "korrin/korrin.h"
#include "support/tone.h"
#include "v810_assembler.h"

namespace sound_test {

inline constexpr double kRate = korrin::kSoundSampleRate; // samples a second
inline constexpr uint32_t kSound = 0x01000000;

// Register offsets of channel n (1-6), as the hardware documents name them.
inline uint32_t INT(int n) {
    return 0x400 + 0x40 * (n - 1);
}
inline uint32_t LRV(int n) {
    return INT(n) + 0x04;
}
inline uint32_t FQL(int n) {
    return INT(n) + 0x08;
}
inline uint32_t FQH(int n) {
    return INT(n) + 0x0C;
}
inline uint32_t EV0(int n) {
    return INT(n) + 0x10;
}
inline uint32_t EV1(int n) {
    return INT(n) + 0x14;
}
inline uint32_t RAM(int n) {
    return INT(n) + 0x18;
}
inline constexpr uint32_t S5SWP = 0x41C + 0x40 * 4;
inline constexpr uint32_t SSTOP = 0x580;

struct Write {
    uint32_t offset;
    uint8_t value;
};

// Writes that give channel n the frequency F, both levels 15 and envelope `initial`
// (no stepping), then start it.
inline std::vector<Write> note(int n, uint32_t f, uint8_t lrv = 0xFF, uint8_t ev0 = 0xF0,
                               uint8_t ev1 = 0x00, uint8_t interval = 0x80, uint8_t wave = 0) {
    return {{LRV(n), lrv},
            {FQL(n), uint8_t(f & 0xFF)},
            {FQH(n), uint8_t(f >> 8)},
            {EV0(n), ev0},
            {EV1(n), ev1},
            {RAM(n), wave},
            {INT(n), interval}};
}

// A program that fills waveform 0 with a square (half 63, half 0), waveform 1 with a ramp
// and the modulation table with the values given, makes the writes given and then waits.
inline v810::AssemblyResult assembleSoundProgram(const std::vector<Write>& writes,
                                                 const std::vector<int8_t>& modulation = {}) {
    std::ostringstream s;
    s << "start: movhi 0x0100, r0, r10\n";
    for (int i = 0; i < 32; ++i) {
        s << " movea " << (i < 16 ? 63 : 0) << ", r0, r11\n st.b r11, " << 4 * i << "[r10]\n";
        s << " movea " << 2 * i << ", r0, r11\n st.b r11, " << 0x80 + 4 * i << "[r10]\n";
    }
    for (size_t i = 0; i < modulation.size(); ++i)
        s << " movea " << int(modulation[i]) << ", r0, r11\n st.b r11, " << 0x280 + 4 * i
          << "[r10]\n";
    for (const Write& w : writes)
        s << " movea " << int(w.value) << ", r0, r11\n st.b r11, " << w.offset << "[r10]\n";
    s << "wait: br wait\n";
    v810::AssemblerOptions options;
    options.imageSize = 0x10000;
    options.entry = "start";
    return v810::assemble(s.str(), options);
}

// A console running a program that fills waveform 0 with a square (half 63, half 0),
// waveform 1 with a ramp, makes the writes given and then waits.
class SoundProgram {
  public:
    explicit SoundProgram(const std::vector<Write>& writes,
                          const std::vector<int8_t>& modulation = {}) {
        const v810::AssemblyResult program = assembleSoundProgram(writes, modulation);
        EXPECT_TRUE(program.ok()) << program.errorText();
        std::string error;
        EXPECT_TRUE(core.loadImage(program.bytes, "sound.vb", error)) << error;
        korrin::CoreOptions o;
        o.consoleTiming = true;
        core.setOptions(o);
    }
    // Runs frames; their samples are appended to `left` and `right`.
    void run(int frames) {
        for (int i = 0; i < frames; ++i) {
            core.runFrame();
            const auto s = core.sound();
            for (size_t k = 0; k + 1 < s.size(); k += 2) {
                left.push_back(s[k]);
                right.push_back(s[k + 1]);
            }
        }
    }
    // A register write between two frames, as a game's frame handler makes it.
    void write(uint32_t offset, uint8_t value) {
        ::writeByte(korrin::consoleOf(core), kSound + offset, value);
    }
    size_t samples() const { return left.size(); }

    korrin::Core core;
    std::vector<int16_t> left, right;
};

// Sample indices in [from, to) where the signal jumps by more than `threshold`.
inline std::vector<size_t> edges(const std::vector<int16_t>& x, size_t from, size_t to,
                                 int threshold = 40) {
    std::vector<size_t> out;
    for (size_t i = std::max<size_t>(from, 1); i < std::min(to, x.size()); ++i)
        if (std::abs(x[i] - x[i - 1]) > threshold) out.push_back(i);
    return out;
}

inline size_t firstEdge(const std::vector<int16_t>& x, size_t from = 0) {
    const auto e = edges(x, from, x.size());
    return e.empty() ? x.size() : e.front();
}
inline size_t lastEdge(const std::vector<int16_t>& x, size_t from = 0) {
    const auto e = edges(x, from, x.size());
    return e.empty() ? 0 : e.back();
}

// The frequency in [from, to) of the unit's output.
inline double frequency(const std::vector<int16_t>& x, size_t from, size_t to) {
    return tone::frequency(x, from, to, kRate);
}

// Peak to peak in [from, to).
inline int swing(const std::vector<int16_t>& x, size_t from, size_t to) {
    to = std::min(to, x.size());
    if (from >= to) return 0;
    const auto [lo, hi] = std::minmax_element(x.begin() + long(from), x.begin() + long(to));
    return *hi - *lo;
}

inline size_t samplesOf(double ms) {
    return static_cast<size_t>(std::lround(ms * kRate / 1000.0));
}

// The wave channels' tone as the hardware documents give it.
inline double toneOf(uint32_t f) {
    return 5'000'000.0 / ((2048.0 - f) * 32.0);
}

} // namespace sound_test
