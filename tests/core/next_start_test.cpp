// Settings read at Start take effect at the next Start of the same machine: no restart,
// no new image.
#include <gtest/gtest.h>

#include <functional>

#include "core/bus.h"
#include "core/emulation.h"
#include "core/hardware.h"
#include "core/machine.h"
#include "core/settings.h"
#include "test_support.h"

using namespace testing_support;

namespace {

bool keyDown(uint8_t vk) {
    return vk == 'Q';
}

bool paletteOptionSeen = false;
void readPaletteHook() {
    paletteOptionSeen = readFlag(kNPalette);
}

TEST(NextStartTest, EachStartOptionIsReadAgainAtTheNextStart) {
    MemorySettingsStore store;
    setSettingsStore(&store);
    setStartOptionsHook(readPaletteHook);
    hostKeyDown = keyDown;
    TempDir dir;
    std::vector<uint8_t> image(1024, 0);
    image[1024 - 16] = 0x00; // br 0: a loop on itself
    image[1024 - 15] = 0x8A;
    writeFile(dir.file("loop.vb"), image);
    CMachine machine;
    ASSERT_TRUE(machine.LoadImage(dir.file("loop.vb")));

    struct Case {
        const char* section;
        const char* name;
        int value;
        std::function<bool()> inEffect;
    } cases[] = {
        {kOptions, kKeyInt, 1, [] { return keyIntOff; }},
        {kOptions, kDisplayInt, 1, [] { return displayIntOff; }},
        {kOptions, kTimeInt, 1, [] { return timeIntOff; }},
        {kOptions, kSound, 1, [] { return soundOption; }},
        {kOptions, kNPalette, 1, [] { return paletteOptionSeen; }},
        {kKeypad, "A Button", 'Q', [] { return (readKeypad() & 0x0004) != 0; }},
    };
    for (const Case& c : cases) {
        machine.Start();
        machine.Stop();
        EXPECT_FALSE(c.inEffect()) << c.name;
        store.writeInt(c.section, c.name, c.value);
        EXPECT_FALSE(c.inEffect()) << c.name << ": not before the next Start";
        machine.Start();
        machine.Stop();
        EXPECT_TRUE(c.inEffect()) << c.name;
        store.writeInt(c.section, c.name, 0);
    }
    hostKeyDown = nullptr;
    setStartOptionsHook(nullptr);
    setSettingsStore(nullptr);
    keyIntOff = displayIntOff = timeIntOff = soundOption = false;
}

} // namespace
