// The demo's A note through the real sound path: bus triggers, note rules and the mixer,
// with the mixer driven by hand at 50 frames a second so the result does not depend on
// how fast this machine emulates.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "core/cpu.h"
#include "core/emulation.h"
#include "core/hardware.h"
#include "core/machine.h"
#include "core/settings.h"
#include "host/sound_output.h"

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

} // namespace
