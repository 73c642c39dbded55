// The demo's A note through the real sound path: bus triggers, note rules and the mixer,
// with the mixer driven by hand at 50 frames a second so the result does not depend on
// how fast this machine emulates.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "core/cpu.h"
#include "core/emulation.h"
#include "core/hardware.h"
#include "core/machine.h"
#include "core/settings.h"
#include "host/sound_output.h"

#include <cstring>
#include <unistd.h>

namespace {

bool aHeld = false;
bool keyDown(uint8_t vk) {
    return aHeld && vk == 'M';
}

// Rising zero crossings of the mixed signal within [from, to).
int risingCrossings(const std::vector<int16_t>& s, size_t from, size_t to) {
    int n = 0;
    for (size_t i = from + 1; i < to; ++i)
        n += s[i - 1] < 0 && s[i] >= 0;
    return n;
}

TEST(DemoSound, ThePlayedNoteIsAnA) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    MemorySettingsStore store;
    setSettingsStore(&store);
    store.writeInt(kOptions, kSound, 1);
    writeDefaultKeyMap(188);
    hostKeyDown = keyDown;
    aHeld = false;

    CSoundOutput sound;
    ASSERT_TRUE(sound.initSound());
    sound.pause(true);
    installSoundUnit(&sound);

    CMachine machine;
    ASSERT_TRUE(machine.LoadImage(std::string(KORRIN_BINARY_DIR) + "/demo.vb"));
    runEmulation(machine, 0); // the start-up batch
    constexpr int kSamplesPerFrame = CSoundOutput::kOutputRate / 50;
    std::vector<int16_t> played;
    for (int frame = 0; frame < 200; ++frame) {
        aHeld = frame >= 60; // after the start-up chime has ended
        soundTick();
        onFrame();
        executeBatch(kFrameBatchInstructions);
        const size_t at = played.size();
        played.resize(at + kSamplesPerFrame);
        sound.mix(played.data() + at, kSamplesPerFrame);
    }
    installSoundUnit(nullptr);
    hostKeyDown = nullptr;
    setSettingsStore(nullptr);

    // Where the note sounds: the first and last non-silent sample after the chime.
    const size_t chimeEnd = 60 * kSamplesPerFrame;
    size_t first = chimeEnd, last = chimeEnd;
    for (size_t i = chimeEnd; i < played.size(); ++i)
        if (played[i] != 0) {
            if (first == chimeEnd) first = i;
            last = i;
        }
    ASSERT_GT(last, first) << "no note was played";
    // Level 4: the note lasts 16 x 4 + 1 ticks, one tick per frame.
    const double frames = double(last - first) / kSamplesPerFrame;
    EXPECT_NEAR(frames, 65, 1.5);
    const double seconds = double(last - first) / CSoundOutput::kOutputRate;
    EXPECT_NEAR(risingCrossings(played, first, last) / seconds, 440.0, 5.0);
}

// The same note as a person would hear it: SDL's disk driver writes what the device
// plays, in real time, while the demo runs at 50 frames a second.
TEST(DemoSound, TheDiskDriverCapturesTheNote) {
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("korrin-demo-sound-" + std::to_string(::getpid()) + ".raw");
    SDL_QuitSubSystem(SDL_INIT_AUDIO); // the driver is chosen when audio starts
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    MemorySettingsStore store;
    setSettingsStore(&store);
    store.writeInt(kOptions, kSound, 1);
    writeDefaultKeyMap(188);
    hostKeyDown = keyDown;
    aHeld = false;
    {
        CSoundOutput sound;
        ASSERT_TRUE(sound.initSound());
        installSoundUnit(&sound);
        CMachine machine;
        ASSERT_TRUE(machine.LoadImage(std::string(KORRIN_BINARY_DIR) + "/demo.vb"));
        runEmulation(machine, 0);
        auto next = std::chrono::steady_clock::now();
        for (int frame = 0; frame < 160; ++frame) {
            aHeld = frame >= 60;
            soundTick();
            onFrame();
            executeBatch(kFrameBatchInstructions);
            next += std::chrono::milliseconds(20);
            std::this_thread::sleep_until(next);
        }
        silenceAll();
        installSoundUnit(nullptr);
        sound.release();
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("SDL_DISKAUDIOFILE");
    hostKeyDown = nullptr;
    setSettingsStore(nullptr);

    std::ifstream in(file, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::filesystem::remove(file);
    std::vector<int16_t> played(bytes.size() / 2);
    std::memcpy(played.data(), bytes.data(), played.size() * 2);
    // The note is the last sound; it began after the last stretch of 0.1 s of silence.
    size_t last = played.size();
    while (last > 0 && played[last - 1] == 0)
        --last;
    ASSERT_GT(last, 0u) << "nothing was played";
    size_t first = last, quiet = 0;
    for (size_t i = last; i-- > 0 && quiet < CSoundOutput::kOutputRate / 10;) {
        if (played[i] == 0) {
            ++quiet;
        } else {
            quiet = 0;
            first = i;
        }
    }
    const double seconds = double(last - first) / CSoundOutput::kOutputRate;
    EXPECT_NEAR(seconds, 65 * 0.020, 0.3); // real time: loose
    EXPECT_NEAR(risingCrossings(played, first, last) / seconds, 440.0, 5.0);
}

} // namespace
