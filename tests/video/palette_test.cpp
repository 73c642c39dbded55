// The display's shade levels and the brightness colour table.
#include <gtest/gtest.h>

#include <memory>

#include "core/console.h"
#include "core/core_access.h"
#include "core/picture.h"
#include "core/vip_registers.h"
#include "host/runner/emulation.h"
#include "korrin/korrin.h"
#include "services/settings.h"
#include "video/palette.h"

namespace {

// The brightness registers as the display takes them into a picture.
std::array<uint8_t, 3> brightness(uint16_t a, uint16_t b, uint16_t c) {
    static const auto console = std::make_unique<Console>();
    static const auto picture = std::make_unique<korrin::Picture>();
    console->vip.BRTA = a;
    console->vip.BRTB = b;
    console->vip.BRTC = c;
    takePicture(*console, *picture);
    return picture->brightness;
}

// The display lights shade 1 for BRTA, shade 2 for BRTB and shade 3 for all three periods
// together; shade 0 stays dark. (Formerly shade 3 was 2 (BRTB + BRTC).)
TEST(ShadeLevels, FromTheBrightnessRegisters) {
    const struct {
        const char* name;
        std::array<uint8_t, 3> regs;
        ShadeLevels expected;
    } cases[] = {
        {"plain", brightness(0x20, 0x40, 0x00), {0, 0x40, 0x80, 0xC0}},
        {"shade 3 sums A, B and C", brightness(0x10, 0x20, 0x30), {0, 0x20, 0x40, 0xC0}},
        {"BRTC alone lights no other shade", brightness(0, 0, 0x30), {0, 0, 0, 0x60}},
        {"only low bytes count", brightness(0x7F20, 0x0140, 0xFF00), {0, 0x40, 0x80, 0xC0}},
        {"bright sums saturate", brightness(0x60, 0x70, 0x80), {0, 0xC0, 0xE0, 0xFF}},
        {"a register past 127 saturates", brightness(0x80, 0xFF, 0), {0, 0xFF, 0xFF, 0xFF}},
        {"all off", brightness(0, 0, 0), {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shadeLevels(c.regs), c.expected);
    }
    // A column emitting three times over is three times as bright, up to the brightest.
    EXPECT_EQ(shadeLevels(brightness(0x10, 0x20, 0x08), 2), (ShadeLevels{0, 0x60, 0xC0, 0xFF}));
}

TEST(ShadeLevels, TheNPaletteOptionReachesTheDrawingProcess) {
    // Palettes are applied where the worlds are drawn, so the option read when emulation
    // starts goes to the console, not to the display.
    MemorySettingsStore store;
    setSettingsStore(&store);
    korrin::Core core;
    core.setOptions(coreOptions(readStartOptions()));
    EXPECT_FALSE(korrin::consoleOf(core).options.ignorePalettes);
    store.writeInt(kOptions, kNPalette, 7); // any non-zero value is on
    core.setOptions(coreOptions(readStartOptions()));
    EXPECT_TRUE(korrin::consoleOf(core).options.ignorePalettes);
    setSettingsStore(nullptr);
}

struct BrightnessRow {
    int b;
    uint8_t r1, r2, r85, r170, r255;
};

const BrightnessRow brightnessRows[] = {
    {-5, 0, 0, 24, 48, 72},   {-1, 0, 1, 56, 113, 170}, {0, 1, 2, 85, 170, 255},
    {1, 1, 3, 127, 255, 255}, {5, 3, 7, 255, 255, 255},
};

TEST(Brightness, TableOfExamples) {
    for (const auto& row : brightnessRows) {
        SCOPED_TRACE(row.b);
        EXPECT_EQ(brightnessRed(row.b, 1), row.r1);
        EXPECT_EQ(brightnessRed(row.b, 2), row.r2);
        EXPECT_EQ(brightnessRed(row.b, 85), row.r85);
        EXPECT_EQ(brightnessRed(row.b, 170), row.r170);
        EXPECT_EQ(brightnessRed(row.b, 255), row.r255);
    }
}

TEST(Brightness, ColourTableIsRedOnBlack) {
    ColourTable table;
    applyBrightness(table, 0);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(table[i].rgbRed, i);
        EXPECT_EQ(table[i].rgbGreen, 0);
        EXPECT_EQ(table[i].rgbBlue, 0);
        EXPECT_EQ(table[i].rgbReserved, 0);
    }
    applyBrightness(table, 1);
    // v = 1.5 i: 169 -> 253.5 -> 253; 170 -> 255 and every byte above.
    EXPECT_EQ(table[169].rgbRed, 253);
    for (int i = 170; i < 256; ++i)
        EXPECT_EQ(table[i].rgbRed, 255);
    // 254.0 itself is not above 254: with b = 2 (d = 2), i = 127 gives exactly 254.
    applyBrightness(table, 2);
    EXPECT_EQ(table[127].rgbRed, 254);
    EXPECT_EQ(table[128].rgbRed, 255);
}

TEST(Brightness, StoredValuesOutsideTheRangeStayWellDefined) {
    EXPECT_EQ(brightnessRed(1000, 1), 255);
    EXPECT_EQ(brightnessRed(-1000, 255), 0);
    EXPECT_EQ(brightnessRed(INT32_MIN, 255), 0);
    EXPECT_EQ(brightnessRed(INT32_MAX, 0), 0);
}

} // namespace
