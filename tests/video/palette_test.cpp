// Level tables and the brightness colour table.
#include <gtest/gtest.h>

#include <memory>

#include "host/runner/emulation.h"
#include "services/settings.h"
#include "core/video_snapshot.h"
#include "core/vip_registers.h"
#include "video/palette.h"

namespace {

VipRegisters registers(uint16_t a, uint16_t b, uint16_t c, uint16_t gplt0, uint16_t jplt0) {
    VipRegisters r{};
    r.BRTA = a;
    r.BRTB = b;
    r.BRTC = c;
    r.GPLT[0] = gplt0;
    r.JPLT[0] = jplt0;
    return r;
}

struct LevelCase {
    const char* name;
    VipRegisters regs;
    PaletteKind kind;
    LevelTable expected;
};

const LevelCase levelCases[] = {
    {"plain background",
     registers(0x20, 0x40, 0x20, 0xE4, 0),
     PaletteKind::Background,
     {0, 0x40, 0x80, 0xC0}},
    {"plain object",
     registers(0x20, 0x40, 0x20, 0, 0xE4),
     PaletteKind::Object,
     {0, 0x40, 0x80, 0xC0}},
    {"all shade 0, background",
     registers(0x20, 0x40, 0x20, 0x00, 0),
     PaletteKind::Background,
     {0, 1, 1, 1}},
    {"all shade 0, object",
     registers(0x20, 0x40, 0x20, 0, 0x00),
     PaletteKind::Object,
     {0, 2, 2, 2}},
    {"bits 1-0 unused",
     registers(0x20, 0x40, 0x20, 0xE7, 0),
     PaletteKind::Background,
     {0, 0x40, 0x80, 0xC0}},
    {"reversed palette",
     registers(0x20, 0x40, 0x20, 0x6C, 0),
     PaletteKind::Background,
     {0, 0xC0, 0x80, 0x40}},
    {"only low bytes count",
     registers(0x7F20, 0x0140, 0xFF20, 0x11E4, 0),
     PaletteKind::Background,
     {0, 0x40, 0x80, 0xC0}},
    {"BRTA 0x80 wraps to 0, becomes 1",
     registers(0x80, 0x40, 0x20, 0xE4, 0),
     PaletteKind::Background,
     {0, 1, 0x80, 0xC0}},
    {"BRTA 0x90 wraps to 0x20",
     registers(0x90, 0x40, 0x20, 0xE4, 0),
     PaletteKind::Background,
     {0, 0x20, 0x80, 0xC0}},
    {"B + C sum wraps",
     registers(0x20, 0x90, 0x90, 0xE4, 0),
     PaletteKind::Background,
     {0, 0x40, 0x20, 0x40}},
    // Levels 2 and 3 that come out 0 stay opaque, like level 1.
    {"BRTB 0 keeps level 2 opaque",
     registers(0x20, 0x00, 0x20, 0xE4, 0),
     PaletteKind::Background,
     {0, 0x40, 1, 0x40}},
    {"B + C = 0x80 keeps level 3 opaque",
     registers(0x20, 0x40, 0x40, 0xE4, 0),
     PaletteKind::Background,
     {0, 0x40, 0x80, 1}},
};

TEST(PaletteLevels, FromBrightnessAndPaletteRegisters) {
    for (const auto& c : levelCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(paletteLevels(c.kind, 0, c.regs, false), c.expected);
    }
}

TEST(PaletteLevels, EachRegisterNumberSelectsItsOwnPalette) {
    VipRegisters r = registers(0x20, 0x40, 0x20, 0, 0);
    const uint16_t palettes[4] = {0xE4, 0x6C, 0x00, 0xFC};
    for (int n = 0; n < 4; ++n) {
        r.GPLT[n] = palettes[n];
        r.JPLT[n] = palettes[3 - n];
    }
    EXPECT_EQ(paletteLevels(PaletteKind::Background, 1, r, false),
              (LevelTable{0, 0xC0, 0x80, 0x40}));
    EXPECT_EQ(paletteLevels(PaletteKind::Background, 3, r, false),
              (LevelTable{0, 0xC0, 0xC0, 0xC0}));
    EXPECT_EQ(paletteLevels(PaletteKind::Object, 0, r, false), (LevelTable{0, 0xC0, 0xC0, 0xC0}));
    EXPECT_EQ(paletteLevels(PaletteKind::Object, 1, r, false), (LevelTable{0, 2, 2, 2}));
}

TEST(PaletteLevels, FixedShadesIgnoreEveryRegister) {
    const VipRegisters r = registers(0x80, 0, 0x13, 0x00, 0x1B);
    for (auto kind : {PaletteKind::Background, PaletteKind::Object})
        for (int n = 0; n < 4; ++n)
            EXPECT_EQ(paletteLevels(kind, n, r, true), (LevelTable{0, 85, 170, 255}));
}

TEST(PaletteLevels, MachineWideVersionUsesTheRegistersAndTheNPaletteOption) {
    // The renderer's levels come from a console's snapshot: its registers, and the
    // "NPalette" option as read when emulation starts.
    MemorySettingsStore store;
    setSettingsStore(&store);
    korrin::Core core;
    Console* console = &korrin::consoleOf(core);
    auto snapshot = std::make_unique<VideoSnapshot>();
    const VipRegisters& vip = snapshot->vip;
    const bool& ignorePalettes = snapshot->ignorePalettes;
    auto paletteLevels = [&](PaletteKind kind, int n) {
        return ::paletteLevels(kind, n, vip, ignorePalettes);
    };
    auto readPaletteOption = [&] {
        core.setOptions(coreOptions(readStartOptions()));
        core.takePicture(*snapshot);
    };
    console->vip = registers(0x20, 0x40, 0x20, 0xE4, 0x00);
    readPaletteOption();
    EXPECT_FALSE(ignorePalettes);
    EXPECT_EQ(paletteLevels(PaletteKind::Background, 0), (LevelTable{0, 0x40, 0x80, 0xC0}));
    EXPECT_EQ(paletteLevels(PaletteKind::Object, 0), (LevelTable{0, 2, 2, 2}));
    store.writeInt(kOptions, kNPalette, 7); // any non-zero value is on
    readPaletteOption();
    EXPECT_TRUE(ignorePalettes);
    EXPECT_EQ(paletteLevels(PaletteKind::Background, 0), (LevelTable{0, 85, 170, 255}));
    EXPECT_EQ(paletteLevels(PaletteKind::Object, 0), (LevelTable{0, 85, 170, 255}));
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
