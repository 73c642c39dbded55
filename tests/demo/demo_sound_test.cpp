// The demo's A note through the real sound path: bus triggers, note rules and the mixer.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/cpu.h"
#include "host/runner/emulation.h"
#include "host/runner/frame_schedule.h"
#include "core/hardware.h"
#include "host/runner/machine.h"
#include "services/settings.h"
#include "host/sound_output.h"

namespace {

bool aHeld = false;
bool keyDown(uint8_t vk) {
    return aHeld && vk == 'M';
}

// A held from a moment of real time on, for runs that go by themselves.
std::chrono::steady_clock::time_point pressAt;
bool keyDownFromPressTime(uint8_t vk) {
    return vk == 'M' && std::chrono::steady_clock::now() >= pressAt;
}

// Rising zero crossings of the mixed signal within [from, to).
int risingCrossings(const std::vector<int16_t>& s, size_t from, size_t to) {
    int n = 0;
    for (size_t i = from + 1; i < to; ++i)
        n += s[i - 1] < 0 && s[i] >= 0;
    return n;
}

constexpr int kFramesPerSecond = 50;
constexpr int kSamplesPerFrame = CSoundOutput::kOutputRate / kFramesPerSecond;
constexpr int kPressFrame = 60; // after the start-up chime has ended

class DemoSound : public ::testing::Test {
  protected:
    void SetUp() override {
        setSettingsStore(&store_);
        store_.writeInt(kOptions, kSound, 1);
        writeDefaultKeyMap(188);
        aHeld = false;
    }
    void TearDown() override {
        setSettingsStore(nullptr);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        unsetenv("SDL_DISKAUDIOFILE");
    }
    // Runs the demo with A pressed from kPressFrame on; afterFrame runs after each frame.
    // With mixByHand the device is held and only the test's mix() consumes the buffers.
    static void runDemo(CSoundOutput& sound, int frames, bool mixByHand,
                        const std::function<void()>& afterFrame) {
        ASSERT_TRUE(sound.initSound());
        sound.pause(mixByHand);
        CMachine machine;
        machine.keypad().keyDown = keyDown;
        machine.setSoundOutput(&sound);
        ASSERT_TRUE(machine.LoadImage(std::string(KORRIN_BINARY_DIR) + "/demo.vb"));
        runEmulation(machine, 0); // the start-up batch
        for (int frame = 0; frame < frames; ++frame) {
            aHeld = frame >= kPressFrame;
            machine.runOneFrame(); // the sound unit's tick, then the frame
            afterFrame();
        }
        sound.silenceAll();
    }
    // The samples the disk driver wrote; the file is removed.
    static std::vector<int16_t> readCapture(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
        std::filesystem::remove(file);
        std::vector<int16_t> played(bytes.size() / 2);
        std::memcpy(played.data(), bytes.data(), played.size() * 2);
        return played;
    }
    // SDL's disk driver writes a block, then sleeps the block's length in whole
    // milliseconds (11 ms for 512 samples, not 11.6): it plays faster than its nominal
    // rate, more so on an idle machine. Its own rate is what it wrote while it was open.
    static double captureRate(const std::vector<int16_t>& played,
                              std::chrono::steady_clock::duration open) {
        return double(played.size()) / std::chrono::duration<double>(open).count();
    }
    // The last sound of a capture: its first and one past its last sample (a stretch of
    // 0.1 s of silence or more ends a sound).
    static std::pair<size_t, size_t> lastSound(const std::vector<int16_t>& played) {
        size_t last = played.size();
        while (last > 0 && played[last - 1] == 0)
            --last;
        size_t first = last, quiet = 0;
        for (size_t i = last; i-- > 0 && quiet < CSoundOutput::kOutputRate / 10;) {
            if (played[i] == 0) {
                ++quiet;
            } else {
                quiet = 0;
                first = i;
            }
        }
        return {first, last};
    }
    MemorySettingsStore store_;
};

// The mixer driven by hand at 50 frames a second, so the result does not depend on how
// fast this machine emulates.
TEST_F(DemoSound, ThePlayedNoteIsAnA) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    CSoundOutput sound;
    std::vector<int16_t> played;
    runDemo(sound, 200, true, [&] {
        const size_t at = played.size();
        played.resize(at + kSamplesPerFrame);
        sound.mix(played.data() + at, kSamplesPerFrame);
    });

    // Where the note sounds: the first and last non-silent sample after the chime.
    const size_t chimeEnd = kPressFrame * kSamplesPerFrame;
    size_t first = chimeEnd, last = chimeEnd;
    for (size_t i = chimeEnd; i < played.size(); ++i)
        if (played[i] != 0) {
            if (first == chimeEnd) first = i;
            last = i;
        }
    ASSERT_GT(last, first) << "no note was played";
    // Level 4: the note lasts 16 x 4 + 1 ticks, one tick per frame.
    EXPECT_NEAR(double(last - first) / kSamplesPerFrame, 65, 1.5);
    const double seconds = double(last - first) / CSoundOutput::kOutputRate;
    EXPECT_NEAR(risingCrossings(played, first, last) / seconds, 440.0, 5.0);
}

// "Sound" turned on between two starts: the demo copied its tables at boot, with sound
// off; the next start makes that copy, and the A note sounds without a reset.
TEST_F(DemoSound, SoundTurnedOnTakesEffectAtTheNextStart) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    store_.writeInt(kOptions, kSound, 0);
    CSoundOutput sound;
    ASSERT_TRUE(sound.initSound());
    sound.pause(true);
    CMachine machine;
    machine.keypad().keyDown = keyDown;
    machine.setSoundOutput(&sound);
    ASSERT_TRUE(machine.LoadImage(std::string(KORRIN_BINARY_DIR) + "/demo.vb"));
    std::vector<int16_t> played;
    auto play = [&](int frames) {
        for (int frame = 0; frame < frames; ++frame) {
            machine.runOneFrame();
            const size_t at = played.size();
            played.resize(at + kSamplesPerFrame);
            sound.mix(played.data() + at, kSamplesPerFrame);
        }
    };
    auto silent = [&] {
        return std::all_of(played.begin(), played.end(), [](int16_t v) { return v == 0; });
    };
    runEmulation(machine, 0);
    aHeld = true;
    play(100); // A held: with no tables copied, silence
    EXPECT_TRUE(silent());
    sound.silenceAll(); // Stop

    aHeld = false;
    store_.writeInt(kOptions, kSound, 1);
    played.clear();
    runEmulation(machine, 0); // Start: reads "Sound" again
    play(5);
    aHeld = true;
    play(100);
    sound.silenceAll();
    EXPECT_FALSE(silent()) << "no note after sound was turned on";
}

// The same note as a person would hear it: SDL's disk driver writes what the device
// plays, in real time, while the demo runs at 50 frames a second.
TEST_F(DemoSound, TheDiskDriverCapturesTheNote) {
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("korrin-demo-sound-" + std::to_string(::getpid()) + ".raw");
    SDL_QuitSubSystem(SDL_INIT_AUDIO); // the driver is chosen when audio starts
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    const auto opened = std::chrono::steady_clock::now();
    {
        CSoundOutput sound;
        auto next = std::chrono::steady_clock::now();
        runDemo(sound, 160, false, [&] {
            next += std::chrono::milliseconds(1000 / kFramesPerSecond);
            std::this_thread::sleep_until(next);
        });
    } // the device closes and the file is complete
    const auto open = std::chrono::steady_clock::now() - opened;

    const std::vector<int16_t> played = readCapture(file);
    // The note is the last sound; it began after the last stretch of 0.1 s of silence.
    const auto [first, last] = lastSound(played);
    ASSERT_GT(last, first) << "nothing was played";
    const double seconds = double(last - first) / captureRate(played, open);
    EXPECT_NEAR(seconds, 65 * 0.020, 0.3); // real time: loose
    EXPECT_NEAR(risingCrossings(played, first, last) /
                    (double(last - first) / CSoundOutput::kOutputRate),
                440.0, 5.0);
}

// Console time as korrin-run --realtime runs it: the emulation loop itself holds the
// frames to 50 a second, and the note's 65 frames are 1.3 s of what the device plays.
TEST_F(DemoSound, UnderConsoleTimingTheNoteLastsItsFramesInRealTime) {
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() /
        ("korrin-demo-timing-" + std::to_string(::getpid()) + ".raw");
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    store_.writeInt(kOptions, kTiming, 1);
    const auto opened = std::chrono::steady_clock::now();
    {
        CSoundOutput sound;
        ASSERT_TRUE(sound.initSound());
        CMachine machine;
        machine.setSoundOutput(&sound);
        ASSERT_TRUE(machine.LoadImage(std::string(KORRIN_BINARY_DIR) + "/demo.vb"));
        // A goes down after the start-up chime, 1.2 s (60 frames) into the run.
        pressAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(1200);
        machine.keypad().keyDown = keyDownFromPressTime;
        FrameSchedule schedule; // speed 100
        runEmulation(machine, 160, true, &schedule);
    } // the device closes and the file is complete
    const auto open = std::chrono::steady_clock::now() - opened;
    const std::vector<int16_t> played = readCapture(file);
    const auto [first, last] = lastSound(played);
    ASSERT_GT(last, first) << "nothing was played";
    const double seconds = double(last - first) / captureRate(played, open);
    // The device plays in blocks of 512 samples (12 ms); the frames are held to 20 ms. The
    // capture's rate comes from the wall time the device was open, and on a loaded machine the
    // disk writer falls a few blocks behind; a wrong frame rate (60 a second: 1.08 s) or
    // instruction-count frames are still far outside.
    EXPECT_NEAR(seconds, 1.3, 0.1);
    // The pitch in the samples themselves, at the rate they were made for.
    EXPECT_NEAR(risingCrossings(played, first, last) /
                    (double(last - first) / CSoundOutput::kOutputRate),
                440.0, 5.0);
}

} // namespace
