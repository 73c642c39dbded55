// The video memory areas as the renderer reads them.
#include <gtest/gtest.h>

#include <memory>

#include "core/console.h"
#include "core/video_memory.h"
#include "scene.h"

namespace {

struct AccessorCase {
    const char* name;
    std::optional<uint32_t> (*accessor)(uint32_t);
    uint32_t number;
    std::optional<uint32_t> location;
};

const AccessorCase accessorCases[] = {
    {"character 0", characterAt, 0, 0x06000},
    {"character 511", characterAt, 511, 0x07FF0},
    {"character 512", characterAt, 512, 0x0E000},
    {"character 1027", characterAt, 1027, 0x16030},
    {"character 2047", characterAt, 2047, 0x1FFF0},
    {"character 2048", characterAt, 2048, std::nullopt},
    {"segment 0", bgMapSegmentAt, 0, 0x20000},
    {"segment 13", bgMapSegmentAt, 13, 0x3A000},
    {"segment 14", bgMapSegmentAt, 14, std::nullopt},
    {"segment 15", bgMapSegmentAt, 15, std::nullopt},
    {"world 0", worldAt, 0, 0x3D800},
    {"world 31", worldAt, 31, 0x3DBE0},
    {"world 32", worldAt, 32, std::nullopt},
    {"object 0", objectAt, 0, 0x3E000},
    {"object 1023", objectAt, 1023, 0x3FFF8},
    {"object 1024", objectAt, 1024, std::nullopt},
    {"huge number", objectAt, 0xFFFFFFFF, std::nullopt},
};

TEST(VideoMemoryAccessors, LocationsAndRanges) {
    for (const auto& c : accessorCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.accessor(c.number), c.location);
    }
}

TEST(VideoMemoryAccessors, CharacterMirrorShowsTheFourCharacterBlocks) {
    auto console = std::make_unique<Console>();
    uint8_t* vram = console->videoMemory;
    vram[0x06010] = 0x5A;
    EXPECT_EQ(readByte(*console, 0x78010), 0x5A);
    // Character 1536 through the mirror's last window lands where characterAt says.
    writeHalfword(*console, 0x7E000 + 2, 0xBEEF);
    EXPECT_EQ(load16(vram + characterAt(1536).value() + 2), 0xBEEF);
    // Character n sits at 0x78000 + 16 n in the mirror, for every block.
    for (uint32_t n : {0u, 511u, 512u, 1100u, 2047u}) {
        SCOPED_TRACE(n);
        writeByte(*console, 0x78000 + 16 * n + 5, static_cast<uint8_t>(n));
        EXPECT_EQ(vram[characterAt(n).value() + 5], static_cast<uint8_t>(n));
    }
}

TEST(VideoMemoryTables, WorldEntryFieldsAreDecodedWithTheirSigns) {
    scene::reset();
    scene::setWorld(7, {.lon = true,
                        .mode = WorldMode::HBias,
                        .end = false,
                        .mapBase = 13,
                        .GX = -10,
                        .GY = 20,
                        .MX = -300,
                        .MY = 600,
                        .W = 0xFFFF,
                        .H = 0x8000,
                        .PARAM_BASE = 0xFFFE});
    const WorldAttributes w = readWorld(scene::vram(), 7);
    EXPECT_TRUE(w.LON());
    EXPECT_FALSE(w.END());
    EXPECT_EQ(w.mode(), WorldMode::HBias);
    EXPECT_EQ(w.mapBase(), 13u);
    EXPECT_EQ(w.GX, -10);
    EXPECT_EQ(w.GY, 20);
    EXPECT_EQ(w.MX, -300);
    EXPECT_EQ(w.MY, 600);
    EXPECT_EQ(w.W, 0xFFFFu);
    EXPECT_EQ(w.H, 0x8000u);
    EXPECT_EQ(w.PARAM_BASE, 0xFFFEu);
    // RON (bit 14) and the ignored header bits change nothing.
    store16(scene::vram() + worldAt(7).value(), 0x7FBF);
    const WorldAttributes v = readWorld(scene::vram(), 7);
    EXPECT_FALSE(v.LON());
    EXPECT_FALSE(v.END());
    EXPECT_EQ(v.mode(), WorldMode::Obj);
    EXPECT_EQ(v.mapBase(), 15u);
}

TEST(VideoMemoryTables, ObjectEntryFields) {
    scene::reset();
    scene::setObject(1023, -1, -8, 2047, 3, true, false);
    const ObjectAttributes o = readObject(scene::vram(), 1023);
    EXPECT_EQ(o.JX, -1);
    EXPECT_EQ(o.JY, -8);
    EXPECT_TRUE(o.LON());
    EXPECT_EQ(o.palette(), 3u);
    EXPECT_TRUE(o.hflip());
    EXPECT_FALSE(o.vflip());
    EXPECT_EQ(o.number(), 2047u);
}

TEST(VideoMemoryTables, FrameBufferPixels) {
    scene::reset();
    // Column 1, halfword 2 holds rows 16-23; row 16 + j in bits 2j+1..2j.
    store16(scene::vram() + 64 * 1 + 4, 0xC001);
    EXPECT_EQ(frameBufferPixel(scene::vram(), 1, 16), 1u);
    EXPECT_EQ(frameBufferPixel(scene::vram(), 1, 17), 0u);
    EXPECT_EQ(frameBufferPixel(scene::vram(), 1, 23), 3u);
    EXPECT_EQ(frameBufferPixel(scene::vram(), 0, 16), 0u);
    scene::setFrameBufferPixel(383, 255, 2);
    EXPECT_EQ(load16(scene::vram() + 64 * 383 + 62), 0x8000);
}

} // namespace
