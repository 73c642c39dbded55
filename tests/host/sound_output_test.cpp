// The desktop's sound output. The model before this one played six tables through host
// buffers on SDL's clock, and these tests asserted that sketch (rates of 4 x F, a level
// byte as a duration); the core now makes the samples itself, so what is left to test
// here is the host's part: the conversion to the device's rate, the queue's latency and
// refill, and silence when muted.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "host/sound_output.h"
#include "korrin/korrin.h"

namespace {

// One console frame (20 ms at the unit's rate) of a stereo tone: a sine on the left, its
// negative on the right. `phase` carries on from frame to frame.
std::vector<int16_t> toneFrame(double hz, double& phase) {
    const int pairs = 833;
    std::vector<int16_t> out;
    for (int i = 0; i < pairs; ++i) {
        const auto v = static_cast<int16_t>(std::lround(8000 * std::sin(phase)));
        out.push_back(v);
        out.push_back(static_cast<int16_t>(-v));
        phase += 2 * M_PI * hz / korrin::kSoundSampleRate;
    }
    return out;
}

class SoundOutputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_TRUE(sound.initSound());
        sound.pause(true); // the test takes the device's blocks itself
    }
    // Takes `frames` pairs as the device would.
    std::vector<int16_t> take(size_t frames) {
        std::vector<int16_t> out(frames * 2);
        sound.mix(out.data(), static_cast<int>(frames));
        return out;
    }
    size_t framesOf(double ms) const { return size_t(sound.deviceRate() * ms / 1000); }
    CSoundOutput sound;
};

TEST_F(SoundOutputTest, FramesReachTheDeviceAtItsRateWithTheirPitch) {
    double phase = 0;
    std::vector<int16_t> played;
    // Frames arrive every 20 ms and the device takes 20 ms of its own samples in between,
    // for one second.
    for (int frame = 0; frame < 50; ++frame) {
        sound.play(toneFrame(440, phase));
        const auto block = take(framesOf(20));
        played.insert(played.end(), block.begin(), block.end());
    }
    // The left side, after the queue's first fill: rising crossings over the rest.
    std::vector<double> left;
    for (size_t i = 0; i < played.size(); i += 2)
        left.push_back(played[i]);
    size_t from = 0;
    while (from < left.size() && left[from] == 0)
        ++from;
    ASSERT_LT(from, framesOf(60)) << "the queue did not start playing";
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = from + 1; i < left.size(); ++i)
        if (left[i - 1] < 0 && left[i] >= 0) {
            const double t = double(i - 1) + left[i - 1] / (left[i - 1] - left[i]);
            if (first < 0) first = t;
            last = t;
            ++crossings;
        }
    ASSERT_GT(crossings, 300);
    EXPECT_NEAR((crossings - 1) / (last - first) * sound.deviceRate(), 440, 440 * 0.005);
    // Once playing, the device never ran dry: no zero-filled stretch after the start.
    int zeros = 0;
    for (size_t i = from + 1; i + 1 < left.size(); ++i)
        zeros = left[i] == 0 && left[i + 1] == 0 ? zeros + 1 : 0;
    EXPECT_LT(zeros, 3);
    // The right side is the left's negative: the channels stay apart.
    for (size_t i = 2 * from; i + 1 < played.size(); i += 2)
        ASSERT_NEAR(played[i + 1], -played[i], 2);
}

TEST_F(SoundOutputTest, TheQueueStaysShortAndFillsBeforePlaying) {
    double phase = 0;
    // The first frame, less what the resampler holds back, is short of the refill:
    // nothing sounds yet.
    sound.play(toneFrame(440, phase));
    const size_t first = sound.queuedFrames();
    EXPECT_GT(first, 0u);
    EXPECT_LT(first, framesOf(16));
    for (int16_t v : take(64))
        EXPECT_EQ(v, 0);
    EXPECT_EQ(sound.queuedFrames(), first);
    // A burst of frames faster than real time: the queue keeps to 36 ms, so with the
    // resampler's share and the device's block a frame reaches the speaker within 60 ms.
    for (int frame = 0; frame < 10; ++frame)
        sound.play(toneFrame(440, phase));
    EXPECT_LE(sound.queuedFrames(), framesOf(36) + 1);
    EXPECT_GE(sound.queuedFrames(), framesOf(35));
    // Now it plays, until it runs dry; then it waits for the refill again.
    const auto block = take(sound.queuedFrames() + 10);
    EXPECT_NE(block[4], 0); // the tone starts at sin 0
    EXPECT_EQ(sound.queuedFrames(), 0u);
    // Dry, it plays nothing until the refill is queued again.
    for (int16_t v : take(64))
        EXPECT_EQ(v, 0);
    sound.play(toneFrame(440, phase));
    ASSERT_GE(sound.queuedFrames(), framesOf(16));
    EXPECT_NE(take(4)[6], 0);
}

TEST_F(SoundOutputTest, MutedAndSilencedOutputsDropTheirSound) {
    double phase = 0;
    sound.play(toneFrame(440, phase));
    sound.play(toneFrame(440, phase));
    sound.setMuted(true); // pause, fast-forward
    EXPECT_EQ(sound.queuedFrames(), 0u);
    sound.play(toneFrame(440, phase));
    EXPECT_EQ(sound.queuedFrames(), 0u);
    sound.setMuted(false);
    sound.play(toneFrame(440, phase));
    EXPECT_GT(sound.queuedFrames(), 0u);
    sound.silenceAll(); // the run ends
    EXPECT_EQ(sound.queuedFrames(), 0u);
    for (int16_t v : take(64))
        EXPECT_EQ(v, 0);
}

TEST(SoundOutputWithoutDevice, EverythingIsSilent) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO); // the driver is chosen when audio starts
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    CSoundOutput sound;
    EXPECT_FALSE(sound.initSound());
    double phase = 0;
    sound.play(toneFrame(440, phase));
    EXPECT_EQ(sound.queuedFrames(), 0u);
    sound.setMuted(true);
    sound.silenceAll();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}

} // namespace
