// Settings read at Start take effect at the next Start of the same machine: no restart,
// no new image.
#include <gtest/gtest.h>

#include <functional>

#include "core/bus.h"
#include "core/console.h"
#include "core/core_access.h"
#include "core/hardware.h"
#include "host/runner/emulation.h"
#include "host/runner/machine.h"
#include "services/settings.h"
#include "test_support.h"

using namespace testing_support;

namespace {

bool keyDown(uint8_t vk) {
    return vk == 'Q';
}

TEST(NextStartTest, EachStartOptionIsReadAgainAtTheNextStart) {
    MemorySettingsStore store;
    setSettingsStore(&store);
    TempDir dir;
    std::vector<uint8_t> image(1024, 0);
    image[1024 - 16] = 0x00; // br 0: a loop on itself
    image[1024 - 15] = 0x8A;
    writeFile(dir.file("loop.vb"), image);
    CMachine machine;
    ASSERT_TRUE(machine.LoadImage(dir.file("loop.vb")));
    Console& c = korrin::consoleOf(machine.core());
    machine.keypad().keyDown = keyDown;

    struct Case {
        const char* section;
        const char* name;
        int value;
        std::function<bool()> inEffect;
    } cases[] = {
        {kOptions, kKeyInt, 1, [&] { return c.options.keyIntOff; }},
        {kOptions, kDisplayInt, 1, [&] { return c.options.displayIntOff; }},
        {kOptions, kTimeInt, 1, [&] { return c.options.timeIntOff; }},
        {kOptions, kSound, 1, [&] { return machine.soundOn(); }},
        {kOptions, kNPalette, 1, [&] { return c.options.ignorePalettes; }},
        {kKeypad, "A Button", 'Q', [&] { return (machine.keypad().held() & 0x0004) != 0; }},
    };
    for (const Case& k : cases) {
        machine.Start();
        machine.Stop();
        EXPECT_FALSE(k.inEffect()) << k.name;
        store.writeInt(k.section, k.name, k.value);
        EXPECT_FALSE(k.inEffect()) << k.name << ": not before the next Start";
        machine.Start();
        machine.Stop();
        EXPECT_TRUE(k.inEffect()) << k.name;
        store.writeInt(k.section, k.name, 0);
    }
    setSettingsStore(nullptr);
}

} // namespace
