#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "core/bus.h"
#include "host/runner/machine.h"
#include "host/sound_output.h"
#include "support/console_access.h"

namespace {

class SoundOutputTest : public ::testing::Test, protected ConsoleHolder, public ConsoleAccess {
  protected:
    SoundOutputTest() : ConsoleAccess(*owned) {}
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        std::fill_n(console.soundBlock, kSoundBlockSize, uint8_t{0});
        ASSERT_TRUE(sound.initSound());
        console.sound = &sound;
        soundOption = true;
    }
    void TearDown() override {
        console.sound = nullptr;
        soundOption = false;
    }
    void channel(int n, uint8_t table, uint16_t frequency, uint8_t level) {
        writeByte(0x01000418 + 0x40 * n, table);
        writeByte(0x01000408 + 0x40 * n, static_cast<uint8_t>(frequency));
        writeByte(0x01000404 + 0x40 * n, level);
        writeByte(0x0100040C + 0x40 * n, static_cast<uint8_t>(frequency >> 8)); // starts
    }
    CSoundOutput sound;
};

TEST_F(SoundOutputTest, ChannelTriggerPlaysForItsLevel) {
    channel(0, 2, 0x1234, 3);
    EXPECT_TRUE(sound.isPlaying(2));
    EXPECT_EQ(sound.rate(2), 4u * 0x1234); // 18,640 samples per second
    for (int tick = 1; tick <= 48; ++tick)
        soundTick();
    EXPECT_TRUE(sound.isPlaying(2));
    soundTick(); // the 49th tick ends the note
    EXPECT_FALSE(sound.isPlaying(2));
    EXPECT_EQ(sound.countdown(2), -1);
}

TEST_F(SoundOutputTest, StartsThatPlayNothing) {
    struct Case {
        uint8_t table;
        uint16_t frequency;
        uint8_t level;
    } cases[] = {
        {1, 0x100, 0},               // level 0
        {1, 0, 5},                   // frequency 0
        {6, 0x100, 5},               // no such table
        {255, 0x100, 5}, {1, 10, 5}, // 40 samples per second: below what a buffer takes
        {1, 50001, 5},               // 200,004: above it
    };
    for (const auto& c : cases) {
        channel(0, c.table, c.frequency, c.level);
        for (int t = 0; t < kSoundTables; ++t) {
            EXPECT_FALSE(sound.isPlaying(t)) << int(c.table) << " " << c.frequency;
            EXPECT_EQ(sound.countdown(t), -1);
        }
    }
    writeHalfword(0x0100040C, 0x0101); // wider writes only store
    EXPECT_EQ(readHalfword(0x0100040C), 0x0101);
    EXPECT_FALSE(sound.isPlaying(0));
}

TEST_F(SoundOutputTest, SecondStartOfAPlayingTableIsIgnored) {
    channel(0, 1, 0x200, 1);
    channel(3, 1, 0x400, 9);
    EXPECT_EQ(sound.rate(1), 4u * 0x200);
    EXPECT_EQ(sound.countdown(1), 16);
}

TEST_F(SoundOutputTest, TableCopySilencesAndFollowsTheOption) {
    for (int i = 0; i < 32; ++i)
        writeByte(0x01000080 + 4 * i, i < 16 ? 0xFF : 0x00);
    channel(0, 1, 0x2000, 2);
    writeByte(0x010002FC, 0); // upload: stops table 1, countdown untouched
    EXPECT_FALSE(sound.isPlaying(1));
    EXPECT_EQ(sound.countdown(1), 32);

    // The mix plays what was uploaded: a square wave at 4 x 0x2000 samples per second.
    sound.silenceAll();
    channel(0, 1, 44100 / 4, 2); // one table sample per output sample
    std::vector<int16_t> out(64);
    sound.mix(out.data(), 64);
    EXPECT_EQ(out[0], (0xFF - 128) * 256);
    EXPECT_EQ(out[15], (0xFF - 128) * 256);
    EXPECT_EQ(out[16], -128 * 256);
    EXPECT_EQ(out[32], (0xFF - 128) * 256);

    // With "Sound" off nothing is copied, but channels still start.
    soundOption = false;
    sound.silenceAll();
    for (int i = 0; i < 32; ++i)
        writeByte(0x01000080 + 4 * i, 0x80);
    writeByte(0x010002FC, 0);
    channel(0, 1, 44100 / 4, 2);
    EXPECT_TRUE(sound.isPlaying(1));
    sound.mix(out.data(), 1);
    EXPECT_EQ(out[0], (0xFF - 128) * 256); // still the old table
}

TEST_F(SoundOutputTest, OneSecondHoldsRateOver32Periods) {
    sound.pause(true); // the test drives the mixer itself
    uint8_t square[32];
    for (int i = 0; i < 32; ++i)
        square[i] = i < 16 ? 0xFF : 0x00;
    for (uint32_t rate : {100u, 1760u, 14080u, 44100u, 200000u}) {
        sound.silenceAll();
        ASSERT_TRUE(sound.writeTable(3, square));
        ASSERT_TRUE(sound.startChannel(3, rate / 4, 1)) << rate;
        std::vector<int16_t> second(CSoundOutput::kOutputRate);
        sound.mix(second.data(), static_cast<int>(second.size()));
        int periods = 0;
        for (size_t i = 1; i < second.size(); ++i)
            periods += second[i - 1] < 0 && second[i] > 0;
        // Each period starts with one rising edge; the first starts at sample 0.
        EXPECT_NEAR(periods + 1, rate / 32.0, 1.0) << rate;
    }
}

TEST_F(SoundOutputTest, SilenceAllStopsEverything) {
    channel(0, 0, 0x300, 1);
    channel(1, 5, 0x300, 1);
    sound.silenceAll();
    for (int t = 0; t < kSoundTables; ++t) {
        EXPECT_FALSE(sound.isPlaying(t));
        EXPECT_EQ(sound.countdown(t), -1);
    }
}

TEST(SoundOutputWithoutDevice, EverythingIsSilent) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO); // the driver is chosen when audio starts
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    CSoundOutput sound;
    EXPECT_FALSE(sound.initSound());
    const uint8_t samples[32] = {};
    EXPECT_FALSE(sound.writeTable(0, samples));
    EXPECT_FALSE(sound.startChannel(0, 0x100, 3));
    EXPECT_EQ(sound.countdown(0), -1);
    sound.soundTick();
    sound.silenceAll();
}

} // namespace
