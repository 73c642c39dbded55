// The sound unit measured from what the core hands out: pitch, levels, interval, envelope,
// noise, sweep, modulation, the stop register and restarts, against the timings and
// formulas of the console's hardware documents.
#include "sound_support.h"

#include <numeric>

using namespace sound_test;

namespace {

// What the documents give as the volume of one side: envelope times level, in eighths,
// one more when neither is zero.
int volumeOf(int envelope, int level) {
    const int product = envelope * level;
    return product ? (product >> 3) + 1 : 0;
}

TEST(SoundUnit, WaveChannelsPlayAtTheDocumentedTone) {
    struct Case {
        int channel;
        uint32_t f;
    } cases[] = {{1, 0x000}, {2, 0x400}, {3, 0x700}, {4, 0x7A0}, {5, 0x7E0}, {1, 0x5A3}};
    for (const Case& c : cases) {
        SoundProgram p(note(c.channel, c.f));
        p.run(30);
        const size_t from = samplesOf(100);
        EXPECT_NEAR(frequency(p.left, from, p.samples()) / toneOf(c.f), 1.0, 0.005)
            << "channel " << c.channel << " F " << c.f;
        EXPECT_NEAR(frequency(p.right, from, p.samples()) / toneOf(c.f), 1.0, 0.005);
    }
}

TEST(SoundUnit, LeftAndRightLevels) {
    struct Case {
        uint8_t lrv, ev0;
    } cases[] = {{0xF5, 0xF0}, {0x3C, 0xF0}, {0xA7, 0x90}, {0xF0, 0xF0}, {0x0F, 0x50}};
    for (const Case& c : cases) {
        SoundProgram p(note(1, 0x700, c.lrv, c.ev0));
        p.run(10);
        const size_t from = samplesOf(60);
        const int left = swing(p.left, from, p.samples());
        const int right = swing(p.right, from, p.samples());
        const int e = c.ev0 >> 4;
        const int vl = volumeOf(e, c.lrv >> 4), vr = volumeOf(e, c.lrv & 0x0F);
        SCOPED_TRACE(testing::Message() << "LRV " << int(c.lrv) << " EV0 " << int(c.ev0));
        if (vl == 0) {
            EXPECT_LT(left, 4);
        }
        if (vr == 0) {
            EXPECT_LT(right, 4);
        }
        if (vl && vr) {
            EXPECT_NEAR(double(left) / right, double(vl) / vr, 0.03 * vl / vr);
        }
    }
}

TEST(SoundUnit, TheIntervalStopsTheChannel) {
    for (uint8_t data : {0, 5, 17, 31}) {
        SoundProgram p(note(1, 0x7C0, 0xFF, 0xF0, 0x00, uint8_t(0xA0 | data)));
        p.run(10);
        const double ms = double(lastEdge(p.left) - firstEdge(p.left)) * 1000 / kRate;
        EXPECT_NEAR(ms, (data + 1) * 3.84, 0.5) << "interval data " << int(data);
    }
    // Without bit 5 the interval is not used: the note plays on.
    SoundProgram p(note(1, 0x7C0, 0xFF, 0xF0, 0x00, 0x80));
    p.run(10);
    EXPECT_GT(lastEdge(p.left), p.samples() - samplesOf(5));
}

// The mean size of the square's edges in [from, to): the wave's swing, which the output
// stage's removal of the constant part leaves alone.
double edgeSize(const std::vector<int16_t>& x, size_t from, size_t to) {
    const std::vector<size_t> e = edges(x, from, to);
    if (e.empty()) return 0;
    double sum = 0;
    for (size_t i : e)
        sum += std::abs(x[i] - x[i - 1]);
    return sum / double(e.size());
}

// The envelope's value at the middle of each of its steps, read from the amplitude against
// a note of envelope 15.
std::vector<int> envelopeSteps(uint8_t ev0, uint8_t ev1, int steps, double stepMs) {
    SoundProgram reference(note(1, 0x7A0));
    reference.run(5);
    const double perVolume =
        edgeSize(reference.left, samplesOf(40), reference.samples()) / double(volumeOf(15, 15));
    SoundProgram p(note(1, 0x7A0, 0xFF, ev0, ev1));
    p.run(int(steps * stepMs / 20) + 2);
    // Both programs run the same instructions: the note starts where the reference does,
    // also when it starts silent.
    const size_t start = firstEdge(reference.left);
    std::vector<int> values;
    for (int k = 0; k < steps; ++k) {
        const double middle = (k + 0.5) * stepMs;
        const size_t from = start + samplesOf(middle - 5), to = start + samplesOf(middle + 5);
        const double volume = edgeSize(p.left, from, to) / perVolume;
        int best = 0;
        for (int e = 0; e <= 15; ++e)
            if (std::abs(volumeOf(e, 15) - volume) < std::abs(volumeOf(best, 15) - volume))
                best = e;
        values.push_back(best);
    }
    return values;
}

TEST(SoundUnit, EnvelopeStepsUpDownAndRepeats) {
    struct Case {
        const char* what;
        uint8_t ev0, ev1;
        double stepMs;
        std::vector<int> expected;
    } cases[] = {
        {"down from 15", 0xF0, 0x01, 15.36, {15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 0}},
        {"up from 0, every second", 0x09, 0x01, 30.72, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 15}},
        {"down from 4, repeating", 0x40, 0x03, 15.36, {4, 3, 2, 1, 0, 4, 3, 2, 1, 0, 4, 3}},
        {"up from 12, repeating", 0xC8, 0x03, 15.36, {12, 13, 14, 15, 12, 13, 14, 15, 12}},
        {"not enabled", 0x98, 0x02, 15.36, {9, 9, 9, 9}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(envelopeSteps(c.ev0, c.ev1, int(c.expected.size()), c.stepMs), c.expected)
            << c.what;
}

// The noise channel's output as bits: high after a rising edge, low after a falling one.
std::vector<int> noiseBits(const std::vector<int16_t>& x) {
    std::vector<int> bits;
    int bit = -1;
    for (size_t i = 1; i < x.size(); ++i) {
        const int d = x[i] - x[i - 1];
        if (d > 40) bit = 1;
        if (d < -40) bit = 0;
        if (bit >= 0) bits.push_back(bit);
    }
    return bits;
}

TEST(SoundUnit, NoiseRepeatsAfterItsTapsPeriodAndNotBefore) {
    // F = 2036: the generator steps once a sample (500 kHz / 12 = 41,667 Hz).
    const int periods[8] = {32767, 1953, 254, 217, 73, 63, 42, 28};
    for (int tap = 0; tap < 8; ++tap) {
        const int period = periods[tap];
        SoundProgram p(note(6, 2036, 0xFF, 0xF0, uint8_t(tap << 4)));
        p.run(period > 10000 ? 85 : 10);
        const std::vector<int> bits = noiseBits(p.left);
        const size_t from = 200;
        ASSERT_GT(bits.size(), from + 2 * size_t(period)) << "tap " << tap;
        bool repeats = true;
        for (size_t i = from; i < from + size_t(period); ++i)
            repeats = repeats && bits[i] == bits[i + size_t(period)];
        EXPECT_TRUE(repeats) << "tap " << tap << ": no period of " << period;
        // The shortest period divides every period: no proper divisor may be one.
        for (int q = 1; q < period; ++q) {
            if (period % q) continue;
            bool same = true;
            for (size_t i = from; i < from + size_t(period) && same; ++i)
                same = bits[i] == bits[i + size_t(q)];
            EXPECT_FALSE(same) << "tap " << tap << " repeats after " << q;
        }
    }
}

TEST(SoundUnit, SweepMovesTheFrequencyAndStopsPastTheTop) {
    // 7.68 ms clock, interval 7: a step every 53.76 ms.
    const double stepMs = 7 * 7.68;
    struct Case {
        const char* what;
        uint8_t swp;
        uint32_t f;
        std::vector<uint32_t> expected; // F during each step
        bool stops;                     // after the last
    } cases[] = {
        {"up, shift 3", 0xFB, 1024, {1024, 1152, 1296, 1458, 1640, 1845}, true},
        {"down, shift 2", 0xF2, 1792, {1792, 1344, 1008, 756, 567}, false},
        {"up, shift 0: doubles", 0xF8, 600, {600, 1200}, true},
    };
    for (const Case& c : cases) {
        SoundProgram p({{S5SWP, c.swp}});
        p.run(1); // the waveforms are written while no channel plays
        for (const Write& w : note(5, c.f, 0xFF, 0xF0, 0x40))
            p.write(w.offset, w.value);
        const size_t start = p.samples();
        p.run(int((c.expected.size() + 1) * stepMs / 20) + 2);
        for (size_t k = 0; k < c.expected.size(); ++k) {
            const size_t from = start + samplesOf(k * stepMs + 8);
            const size_t to = start + samplesOf((k + 1) * stepMs - 8);
            EXPECT_NEAR(frequency(p.left, from, to) / toneOf(c.expected[k]), 1.0, 0.005)
                << c.what << ", step " << k;
        }
        const size_t end = start + samplesOf(c.expected.size() * stepMs);
        if (c.stops) {
            EXPECT_GT(lastEdge(p.left), end - samplesOf(10)) << c.what;
            EXPECT_LT(lastEdge(p.left), end + samplesOf(2)) << c.what;
        } else {
            EXPECT_GT(lastEdge(p.left), end + samplesOf(10)) << c.what;
        }
    }
}

TEST(SoundUnit, ModulationAddsTheTableToTheRegisterFrequency) {
    const double stepMs = 7 * 7.68;
    std::vector<int8_t> table(32);
    for (int i = 0; i < 32; ++i)
        table[size_t(i)] = i % 2 ? -64 : 64;
    SoundProgram p({{S5SWP, 0xF0}}, table);
    p.run(1);
    for (const Write& w : note(5, 1024, 0xFF, 0xF0, 0x70)) // modulation, repeating
        p.write(w.offset, w.value);
    const size_t start = p.samples();
    p.run(16);
    const uint32_t expected[] = {1024, 1088, 960, 1088, 960};
    for (size_t k = 0; k < 5; ++k) {
        const size_t from = start + samplesOf(k * stepMs + 8);
        const size_t to = start + samplesOf((k + 1) * stepMs - 8);
        EXPECT_NEAR(frequency(p.left, from, to) / toneOf(expected[k]), 1.0, 0.005) << k;
    }

    // Without repeat the table runs once and its last value stays: 32 steps of 0.96 ms.
    std::vector<int8_t> once(32, 0);
    once[31] = 100;
    SoundProgram q({{S5SWP, 0x10}}, once);
    q.run(1);
    for (const Write& w : note(5, 1024, 0xFF, 0xF0, 0x50))
        q.write(w.offset, w.value);
    const size_t qStart = q.samples();
    q.run(20);
    EXPECT_NEAR(frequency(q.left, qStart + samplesOf(50), q.samples()) / toneOf(1124), 1.0,
                0.005);
}

TEST(SoundUnit, SoundStopSilencesEveryChannel) {
    std::vector<Write> writes = note(1, 0x700);
    for (const Write& w : note(6, 0x7F0, 0xFF, 0xF0, 0x30))
        writes.push_back(w);
    SoundProgram p(writes);
    p.run(5);
    const size_t stop = p.samples();
    EXPECT_GT(lastEdge(p.left), stop - samplesOf(3));
    p.write(SSTOP, 0x01);
    p.run(5);
    EXPECT_LE(lastEdge(p.left), stop);
    EXPECT_LE(lastEdge(p.right), stop);
}

TEST(SoundUnit, WritesWhilePlaying) {
    // A start while playing begins the interval again.
    {
        SoundProgram p(note(1, 0x7C0, 0xFF, 0xF0, 0x00, 0xA5)); // 23.04 ms
        p.run(1);
        const size_t restart = p.samples();
        p.write(INT(1), 0xA5);
        p.run(5);
        EXPECT_NEAR(double(lastEdge(p.left) - restart) * 1000 / kRate, 23.04, 0.5);
    }
    // SxINT without bit 7 stops the channel at once.
    {
        SoundProgram p(note(1, 0x7C0));
        p.run(2);
        const size_t stop = p.samples();
        p.write(INT(1), 0x00);
        p.run(3);
        EXPECT_LE(lastEdge(p.left), stop);
        EXPECT_GT(lastEdge(p.left), stop - samplesOf(1));
    }
    // A frequency write takes effect on the playing note.
    {
        SoundProgram p(note(2, 0x400));
        p.run(15);
        const size_t change = p.samples();
        p.write(FQL(2), 0x00);
        p.write(FQH(2), 0x07);
        p.run(15);
        EXPECT_NEAR(frequency(p.left, samplesOf(100), change) / toneOf(0x400), 1.0, 0.005);
        EXPECT_NEAR(frequency(p.left, change + 100, p.samples()) / toneOf(0x700), 1.0, 0.005);
    }
    // A waveform number past the fifth keeps the channel from starting.
    {
        SoundProgram p(note(3, 0x700, 0xFF, 0xF0, 0x00, 0x80, 5));
        p.run(5);
        EXPECT_EQ(lastEdge(p.left), 0u);
    }
}

TEST(SoundUnit, OneConsoleFrameOfSamplesPerFrame) {
    for (bool consoleTiming : {true, false}) {
        SoundProgram p(note(1, 0x700));
        korrin::CoreOptions o;
        o.consoleTiming = consoleTiming;
        p.core.setOptions(o);
        size_t smallest = ~size_t{0}, largest = 0;
        for (int frame = 0; frame < 50; ++frame) {
            const size_t before = p.samples();
            p.run(1);
            smallest = std::min(smallest, p.samples() - before);
            largest = std::max(largest, p.samples() - before);
        }
        SCOPED_TRACE(consoleTiming ? "own clocks" : "a flat 50 clocks");
        EXPECT_GE(smallest, 833u);
        EXPECT_LE(largest, 834u);
        EXPECT_NEAR(double(p.samples()), 41667, 1);
        // The same tone under either clock rule: a frame is 20 ms of the console either way.
        EXPECT_NEAR(frequency(p.left, samplesOf(100), p.samples()) / toneOf(0x700), 1.0, 0.005);
    }
}

TEST(SoundUnit, AStateContinuesTheSameSamples) {
    std::vector<Write> writes = note(5, 0x300, 0xF9, 0xA8, 0x43); // sweep, envelope repeating
    for (const Write& w : note(6, 0x6F0, 0x7F, 0xF1, 0x41))        // noise, tap 4
        writes.push_back(w);
    for (const Write& w : note(2, 0x650, 0xFF, 0xF0, 0x00, 0xBF, 1)) // interval, waveform 1
        writes.push_back(w);
    writes.push_back({S5SWP, 0x93});
    SoundProgram p(writes);
    p.run(7);
    const std::vector<uint8_t> state = p.core.saveState();
    const size_t at = p.samples();
    p.run(20);
    const std::vector<int16_t> first(p.left.begin() + long(at), p.left.end());
    const std::vector<int16_t> firstRight(p.right.begin() + long(at), p.right.end());
    ASSERT_GT(edges(first, 0, first.size()).size(), 100u);

    std::string error;
    ASSERT_TRUE(p.core.loadState(state, error)) << error;
    p.left.clear();
    p.right.clear();
    p.run(20);
    EXPECT_EQ(p.left, first);
    EXPECT_EQ(p.right, firstRight);
}

} // namespace
