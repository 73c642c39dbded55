// The demo's sound through the real sound unit: its start-up tune and the A note. The tests
// of the model before asserted its sketch (a note of 16 x level frames at 4 x F samples a
// second, played by SDL's thread); the unit now makes the samples in console time, so the
// note is measured in the samples the core hands out, and once more as SDL's disk driver
// writes what the device is given.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <vector>

#include "core/console.h"
#include "core/core_access.h"
#include "host/runner/emulation.h"
#include "host/runner/machine.h"
#include "host/sound_output.h"
#include "korrin/korrin.h"
#include "services/settings.h"
#include "support/tone.h"

namespace {

constexpr uint16_t kKeyA = 0x0004;
constexpr int kPressFrame = 120; // after the start-up tune has ended
// The note: F = 0x69D, 5 MHz / (355 x 32) = 440.14 Hz; the envelope falls from 15 a step
// every 6 x 15.36 ms and is silent after 15 steps.
constexpr double kNoteHz = 5'000'000.0 / (355 * 32);
constexpr double kNoteSeconds = 15 * 6 * 0.01536;

bool aHeld = false;
bool keyDown(uint8_t vk) {
    return aHeld && vk == 'M';
}

std::vector<uint8_t> demoImage() {
    std::ifstream in(std::string(KORRIN_BINARY_DIR) + "/demo.vb", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The first and one past the last sample of the sound in [from, end): where the signal
// moves by more than `threshold` from one sample to the next.
std::pair<size_t, size_t> soundSpan(const std::vector<int16_t>& x, size_t from, int threshold) {
    size_t first = x.size(), last = 0;
    for (size_t i = std::max<size_t>(from, 1); i < x.size(); ++i)
        if (std::abs(x[i] - x[i - 1]) > threshold) {
            first = std::min(first, i);
            last = i + 1;
        }
    return {first, last};
}

// Steps of the note's waveform, resampled, ripple by this much: no crossings of their own.
constexpr double kRipple = 150;

TEST(DemoSound, TheANoteAtItsPitchAndLengthUnderBothTimings) {
    for (bool consoleTiming : {false, true}) {
        SCOPED_TRACE(consoleTiming ? "own clocks" : "a flat 50 clocks");
        korrin::Core core;
        std::string error;
        ASSERT_TRUE(core.loadImage(demoImage(), "demo.vb", error)) << error;
        korrin::CoreOptions options;
        options.consoleTiming = consoleTiming;
        core.setOptions(options);
        std::vector<int16_t> left;
        size_t pressed = 0;
        for (int frame = 0; frame < kPressFrame + 100; ++frame) {
            if (frame == kPressFrame) pressed = left.size();
            core.setKeypad(frame >= kPressFrame ? kKeyA : 0);
            core.runFrame();
            const auto s = core.sound();
            for (size_t k = 0; k < s.size(); k += 2)
                left.push_back(s[k]);
        }
        const auto [first, last] = soundSpan(left, pressed, 40);
        ASSERT_LT(first, last) << "no note";
        // The demo reads the key in the frame after it went down.
        EXPECT_LT(double(first - pressed) / korrin::kSoundSampleRate, 0.045);
        EXPECT_NEAR(double(last - first) / korrin::kSoundSampleRate, kNoteSeconds, 0.005);
        EXPECT_NEAR(tone::frequency(left, first, last, korrin::kSoundSampleRate, kRipple) / kNoteHz,
                    1.0, 0.005);
    }
}

// The tune at start-up: the melody, the bass and the noise drum sound together, and all of
// it is over before the note's test presses A.
TEST(DemoSound, TheStartUpTunePlaysSeveralChannels) {
    korrin::Core core;
    std::string error;
    ASSERT_TRUE(core.loadImage(demoImage(), "demo.vb", error)) << error;
    Console& console = korrin::consoleOf(core);
    bool together = false;
    std::vector<int16_t> left;
    for (int frame = 0; frame < kPressFrame; ++frame) {
        core.runFrame();
        const SoundUnit& unit = console.soundUnit;
        together = together ||
                   (unit.channels[1].active && unit.channels[2].active && unit.channels[5].active);
        const auto s = core.sound();
        for (size_t k = 0; k < s.size(); k += 2)
            left.push_back(s[k]);
    }
    EXPECT_TRUE(together);
    const auto [first, last] = soundSpan(left, 0, 40);
    ASSERT_LT(first, last);
    EXPECT_GT(double(last - first) / korrin::kSoundSampleRate, 0.8);
    EXPECT_LT(double(last) / korrin::kSoundSampleRate, kPressFrame * 0.020 - 0.2);
}

class DemoSoundOutput : public ::testing::Test {
  protected:
    void SetUp() override {
        setSettingsStore(&store_);
        store_.writeInt(kOptions, kSound, 1);
        writeDefaultKeyMap(188);
        aHeld = false;
        file_ = std::filesystem::temp_directory_path() /
                ("korrin-demo-sound-" + std::to_string(::getpid()) + ".raw");
        SDL_QuitSubSystem(SDL_INIT_AUDIO); // the driver is chosen when audio starts
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", file_.c_str(), 1);
    }
    void TearDown() override {
        setSettingsStore(nullptr);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        unsetenv("SDL_DISKAUDIOFILE");
        std::filesystem::remove(file_);
    }
    // Runs the demo through the machine into the device, A pressed at kPressFrame; the
    // frames keep pace with the device through the queue's room, so nothing is dropped
    // and the capture does not depend on this machine's speed. Returns the left side of
    // what the device was given, and its rate.
    std::vector<int16_t> capture(int frames, int& rate) {
        std::vector<int16_t> left;
        {
            CSoundOutput sound;
            EXPECT_TRUE(sound.initSound());
            rate = sound.deviceRate();
            CMachine machine;
            machine.keypad().keyDown = keyDown;
            machine.setSoundOutput(&sound);
            EXPECT_TRUE(machine.LoadImage(std::string(KORRIN_BINARY_DIR) + "/demo.vb"));
            runEmulation(machine, 0); // the start-up batch, and "Sound" read
            for (int frame = 0; frame < frames; ++frame) {
                aHeld = frame >= kPressFrame;
                EXPECT_TRUE(
                    sound.waitForRoom(std::chrono::milliseconds(21), std::chrono::seconds(5)));
                machine.runOneFrame();
            }
            EXPECT_TRUE(sound.drain(std::chrono::seconds(5)));
        } // the device closes and the file is complete
        std::ifstream in(file_, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
        for (size_t at = 0; at + 3 < bytes.size(); at += 4) {
            int16_t v;
            std::memcpy(&v, bytes.data() + at, 2);
            left.push_back(v);
        }
        return left;
    }
    MemorySettingsStore store_;
    std::filesystem::path file_;
};

TEST_F(DemoSoundOutput, TheDiskDriverGetsTheNoteAtItsPitchAndLength) {
    int rate = 0;
    const std::vector<int16_t> played = capture(kPressFrame + 90, rate);
    ASSERT_GT(rate, 0);
    // The note is the last sound: after the tune's end and the silence before the press.
    size_t from = size_t(rate * (kPressFrame * 0.020 - 0.3));
    const auto [first, last] = soundSpan(played, from, 40);
    ASSERT_LT(first, last) << "nothing was played";
    // The resampler smooths the edges of the fade's last steps: a few ms either way.
    EXPECT_NEAR(double(last - first) / rate, kNoteSeconds, 0.02);
    // The pitch while the note is loud: its first half.
    EXPECT_NEAR(tone::frequency(played, first, (first + last) / 2, rate, kRipple) / kNoteHz, 1.0,
                0.005);
}

TEST_F(DemoSoundOutput, SoundOffKeepsTheDeviceSilent) {
    store_.writeInt(kOptions, kSound, 0);
    int rate = 0;
    const std::vector<int16_t> played = capture(kPressFrame + 20, rate);
    for (int16_t v : played)
        ASSERT_EQ(v, 0);
}

} // namespace
