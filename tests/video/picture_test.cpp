// Whole frames through the software surfaces: exact pixels and golden pictures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "host/surfaces/offscreen_display.h"
#include "scene.h"
#include "services/settings.h"

namespace {

class Picture : public ::testing::Test {
  protected:
    OffscreenDisplay display;
    void SetUp() override {
        scene::reset();
        display.renderer().setSource(&scene::picture());
    }

    // The worlds drawn into the shown frame buffers, then the picture.
    RgbImage render() {
        scene::draw();
        return show();
    }
    // The picture of the frame buffers as they stand.
    RgbImage show() {
        EXPECT_TRUE(display.renderFrame(scene::picture()));
        return display.picture();
    }
};

uint8_t red(const RgbImage& image, int x, int y) {
    return redOf(image.pixel(x, y));
}

// Every pixel of the picture has this red and no green or blue.
::testing::AssertionResult allRed(const RgbImage& image, uint8_t value) {
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (image.pixel(x, y) != rgb(value, 0, 0))
                return ::testing::AssertionFailure()
                       << "pixel " << x << "," << y << " is " << std::hex << image.pixel(x, y);
    return ::testing::AssertionSuccess();
}

// BKCOL is a shade like any other: the display lights it through the brightness registers.
TEST_F(Picture, BackgroundShadeCoversThePicture) {
    scene::plainRegisters();
    const uint8_t expected[4] = {0, 0x40, 0x80, 0xC0};
    for (uint16_t bkcol : {0, 1, 2, 3, 0xFFFE}) {
        SCOPED_TRACE(bkcol);
        vip.BKCOL = bkcol;
        const RgbImage image = render();
        ASSERT_EQ(image.width, 384);
        ASSERT_EQ(image.height, 224);
        EXPECT_TRUE(allRed(image, expected[bkcol & 3]));
    }
}

TEST_F(Picture, FullScreenPictureSitsTopLeftOnBlack) {
    OffscreenDisplay full(OutputMode::FullScreen);
    full.renderer().setSource(&scene::picture());
    scene::plainRegisters();
    vip.BKCOL = 3;
    scene::draw();
    scene::setFrameBufferPixel(383, 223, 1);
    ASSERT_TRUE(full.renderFrame(scene::picture()));
    const Surface& frame = full.output().frameSurface();
    ASSERT_EQ(frame.width(), 640);
    EXPECT_EQ(frame.pixel(0, 0), rgb(0xC0, 0, 0));
    EXPECT_EQ(frame.pixel(383, 223), rgb(0x40, 0, 0));
    EXPECT_EQ(frame.pixel(384, 0), kBlack);
    EXPECT_EQ(frame.pixel(0, 224), kBlack);
    EXPECT_EQ(frame.pixel(639, 479), kBlack);
}

TEST_F(Picture, WorldsAreDrawnFromWorld31ToWorld0) {
    scene::plainRegisters();
    scene::setSolidCharacter(1, 1);
    scene::setSolidCharacter(2, 3);
    scene::fillMap(0, scene::mapEntry(1));
    scene::fillMap(1, scene::mapEntry(2));
    scene::setWorld(31, {.mapBase = 0, .W = 99, .H = 99});
    scene::setWorld(30, {.mapBase = 1, .GX = 50, .GY = 50, .W = 99, .H = 99});
    scene::setEnd(29);
    const RgbImage image = render();
    EXPECT_EQ(red(image, 10, 10), 0x40);
    EXPECT_EQ(red(image, 60, 60), 0xC0); // world 30 lies over world 31
    EXPECT_EQ(red(image, 149, 149), 0xC0);
    EXPECT_EQ(red(image, 150, 150), 0);
}

// Pixel value 0 lets the worlds behind show; a value the palette maps to shade 0 is
// drawn dark over them.
TEST_F(Picture, ValueZeroIsTransparentAndShadeZeroIsOpaque) {
    scene::plainRegisters();
    vip.GPLT[1] = 0x00; // every value shade 0
    scene::setSolidCharacter(1, 3);
    scene::setCharacter(2, {"02020202", "20202020", "02020202", "20202020", "02020202", "20202020",
                            "02020202", "20202020"});
    scene::fillMap(0, scene::mapEntry(1));
    scene::fillMap(1, scene::mapEntry(2, 1));
    scene::setWorld(31, {.mapBase = 0, .W = 15, .H = 15});
    scene::setWorld(30, {.mapBase = 1, .W = 15, .H = 15});
    scene::setEnd(29);
    const RgbImage image = render();
    EXPECT_EQ(red(image, 0, 0), 0xC0); // value 0 of world 30 shows world 31
    EXPECT_EQ(red(image, 1, 0), 0);    // value 2 in shade 0 hides it
}

TEST_F(Picture, NPaletteGivesFixedShadesToWorldsAndObjects) {
    scene::plainRegisters();
    vip.GPLT[0] = 0x00;
    vip.JPLT[0] = 0x00;
    scene::setSolidCharacter(1, 1);
    scene::setSolidCharacter(2, 2);
    scene::fillMap(0, scene::mapEntry(1));
    vip.SPT[3] = 1; // group 3: object 1
    scene::setObject(1, 20, 0, 2);
    scene::setWorld(31, {.W = 15, .H = 15});
    scene::setWorld(30, {.mode = WorldMode::Obj});
    scene::setEnd(29);
    scene::draw({.fixedShades = true, .plainLeftEye = true});
    RgbImage image = show();
    EXPECT_EQ(red(image, 5, 5), 0x40);
    EXPECT_EQ(red(image, 20, 0), 0x80);
    image = render();
    EXPECT_EQ(red(image, 5, 5), 0);
    EXPECT_EQ(red(image, 20, 0), 0);
}

TEST_F(Picture, NegativeBrightnessDimsEveryShade) {
    display.applyBrightness(-5); // divides by 3.5
    scene::plainRegisters();
    for (uint32_t shade = 1; shade < 4; ++shade)
        scene::setFrameBufferPixel(shade, 0, shade);
    const RgbImage image = show();
    EXPECT_EQ(red(image, 0, 0), 0);
    EXPECT_EQ(red(image, 1, 0), 18); // 64 / 3.5
    EXPECT_EQ(red(image, 2, 0), 36); // 128 / 3.5
    EXPECT_EQ(red(image, 3, 0), 54); // 192 / 3.5
}

TEST_F(Picture, PositiveBrightnessSaturates) {
    display.applyBrightness(1); // times 1.5
    scene::plainRegisters();
    scene::setFrameBufferPixel(0, 0, 1);
    scene::setFrameBufferPixel(1, 0, 2);
    scene::setFrameBufferPixel(2, 0, 3);
    const RgbImage image = show();
    EXPECT_EQ(red(image, 0, 0), 96);
    EXPECT_EQ(red(image, 1, 0), 192);
    EXPECT_EQ(red(image, 2, 0), 255);
    EXPECT_EQ(red(image, 3, 0), 0);
}

TEST_F(Picture, BrightnessSettingIsReadFromTheSettings) {
    MemorySettingsStore store;
    store.writeInt(kOptions, kBrtness, -1);
    setSettingsStore(&store);
    display.readBrightnessSetting();
    setSettingsStore(nullptr);
    scene::plainRegisters();
    scene::setFrameBufferPixel(0, 0, 2);
    EXPECT_EQ(red(show(), 0, 0), 85); // 128 / 1.5
}

// What the processor writes into the shown frame buffers after the drawing is seen, lit
// like the drawing itself; rows 224-255 lie below the picture.
TEST_F(Picture, TheProcessorsOwnDrawingInTheFrameBufferIsShown) {
    scene::plainRegisters();
    scene::setSolidCharacter(1, 3);
    scene::fillMap(0, scene::mapEntry(1));
    scene::setWorld(31, {.W = 383, .H = 223});
    scene::setEnd(30);
    scene::draw();
    scene::setFrameBufferPixel(10, 20, 1);
    scene::setFrameBufferPixel(383, 223, 0);
    scene::setFrameBufferPixel(5, 240, 1);
    const RgbImage image = show();
    EXPECT_EQ(red(image, 10, 20), 0x40);
    EXPECT_EQ(red(image, 383, 223), 0);
    EXPECT_EQ(red(image, 11, 20), 0xC0);
    EXPECT_EQ(red(image, 5, 223), 0xC0);
}

// ---------------------------------------------------------------------------------------
// Golden pictures. KORRIN_UPDATE_GOLDEN=1 rewrites them from the current output.

std::filesystem::path goldenPath(const std::string& name) {
    return std::filesystem::path(KORRIN_SOURCE_DIR) / "tests" / "video" / "golden" / name;
}

void expectGolden(const RgbImage& image, const std::string& name) {
    const std::filesystem::path path = goldenPath(name);
    std::string error;
    const char* update = std::getenv("KORRIN_UPDATE_GOLDEN");
    if (update && *update && std::string(update) != "0") {
        std::filesystem::create_directories(path.parent_path());
        ASSERT_TRUE(writePng(path.string(), image, &error)) << error;
        std::printf("updated %s\n", path.string().c_str());
        return;
    }
    RgbImage golden;
    ASSERT_TRUE(readPng(path.string(), golden, &error))
        << error << " (KORRIN_UPDATE_GOLDEN=1 creates it)";
    ASSERT_EQ(golden.width, image.width);
    ASSERT_EQ(golden.height, image.height);
    int differences = 0, firstX = -1, firstY = -1;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (golden.pixel(x, y) != image.pixel(x, y) && differences++ == 0) {
                firstX = x;
                firstY = y;
            }
    if (differences) {
        const std::filesystem::path actual =
            std::filesystem::path(KORRIN_BINARY_DIR) / "golden-actual" / name;
        std::filesystem::create_directories(actual.parent_path());
        writePng(actual.string(), image);
        ADD_FAILURE() << name << ": " << differences << " pixels differ, first at " << firstX << ","
                      << firstY << "; this run's picture is " << actual;
    }
}

const scene::CharacterRows kArrow = {"00033000", "00333300", "03333330", "33333333",
                                     "00011000", "00011000", "00022000", "00022000"};
const scene::CharacterRows kCorner = {"33333333", "32222222", "32111111", "32100000",
                                      "32100000", "32100000", "32100000", "32100000"};
const scene::CharacterRows kChecker = {"11221122", "11221122", "22112211", "22112211",
                                       "11221122", "11221122", "22112211", "22112211"};
const scene::CharacterRows kRing = {"00333300", "03000030", "30011003", "30122103",
                                    "30122103", "30011003", "03000030", "00333300"};

void commonCharacters() {
    scene::plainRegisters();
    vip.GPLT[1] = 0x1B; // index 1 -> 0x80, 2 -> 0x40, 3 -> shade 0
    vip.GPLT[2] = 0xFC; // every index level 3
    vip.GPLT[3] = 0x54; // every index level 1
    vip.JPLT[1] = 0x6C; // reversed
    scene::setCharacter(1, kArrow);
    scene::setCharacter(600, kCorner);   // second character block
    scene::setCharacter(1100, kChecker); // third
    scene::setCharacter(2047, kRing);    // last
}

TEST_F(Picture, GoldenNormalWorldsWithFlipsAndPalettes) {
    commonCharacters();
    vip.BKCOL = 1;
    // Segment 2: a 4 x 4 block of arrows in all flips and palettes, repeated.
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 64; ++c)
            scene::setMapEntry(2, c, r, scene::mapEntry(1, (r / 2) % 4, c % 2 == 1, r % 2 == 1));
    // Segment 7: corners turned four ways, forming boxes, and checkers.
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 64; ++c)
            scene::setMapEntry(7, c, r,
                               (r / 2 + c / 2) % 2 ? scene::mapEntry(1100, 0)
                                                   : scene::mapEntry(600, 1, c % 2, r % 2));
    scene::setWorld(31, {.mapBase = 2, .GX = -10, .GY = -6, .MX = 0, .MY = 0, .W = 199, .H = 129});
    scene::setWorld(30, {.mapBase = 7,
                         .GX = 150,
                         .GY = 90,
                         .MX = 520,
                         .MY = 4,
                         .W = 299,
                         .H = 199}); // MX 520 wraps to 8; cut at the right and bottom
    scene::setEnd(29);
    expectGolden(render(), "normal_worlds.png");
}

TEST_F(Picture, GoldenHBiasAndAffinWorlds) {
    commonCharacters();
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 64; ++c)
            scene::setMapEntry(0, c, r, scene::mapEntry((r + c) % 2 ? 2047 : 1100, r % 3));
    // An affine window turned by about 30 degrees and zoomed out to 4/5 of its size, its
    // parameters in segment 12.
    const uint16_t affine = 0xC000;
    for (uint32_t k = 0; k <= 100; ++k) {
        // Line k starts at (k sin a, k cos a) / zoom from (40, 20); a step is (cos a, -sin a).
        const int16_t dx = 554, dy = -320; // 512 (cos 30, -sin 30) / 0.8, in 7.9
        scene::setAffine(affine, k, static_cast<int16_t>(40 * 8 + k * 5), 0,
                         static_cast<int16_t>(20 * 8 + k * 8 * 1083 / 1000), dx, dy);
    }
    scene::setWorld(31, {.mode = WorldMode::Affin,
                         .mapBase = 0,
                         .GX = 250,
                         .GY = -20,
                         .MX = 300,
                         .MY = 300,
                         .W = 150,
                         .H = 100,
                         .PARAM_BASE = affine});
    // An H-bias wave: 64 lines shifted by a triangle of offsets.
    const uint16_t paramBase = 0x8000;
    for (uint32_t k = 0; k < 64; ++k) {
        const int phase = static_cast<int>(k % 16);
        scene::setHBias(paramBase, k, static_cast<int16_t>(phase < 8 ? phase : 16 - phase));
    }
    scene::setWorld(30, {.mode = WorldMode::HBias,
                         .mapBase = 0,
                         .GX = 20,
                         .GY = 120,
                         .MX = 16,
                         .MY = 0,
                         .W = 200,
                         .H = 63,
                         .PARAM_BASE = paramBase});
    scene::setEnd(29);
    expectGolden(render(), "hbias_affin.png");
}

TEST_F(Picture, GoldenObjectsOverlayAndBrightness) {
    commonCharacters();
    display.applyBrightness(2);
    vip.BKCOL = 0;
    vip.BRTA = 0x10;
    vip.BRTB = 0x20;
    vip.BRTC = 0x10; // levels 0x20, 0x40, 0x60: doubled by the brightness setting
    vip.SPT[0] = 9;
    vip.SPT[1] = 19;
    vip.SPT[2] = 19;
    vip.SPT[3] = 29;
    // Objects 19-29 (19 in group 1, the rest in group 3): arrows in every flip along a line.
    for (int i = 19; i <= 29; ++i)
        scene::setObject(i, static_cast<int16_t>(20 + 12 * (i - 19)), 30, 1, 0, i % 2, i % 4 >= 2);
    // Group 0 (objects 9-0): overlapping rings and checkers, the lower number in front.
    for (int i = 0; i <= 9; ++i)
        scene::setObject(i, static_cast<int16_t>(30 + 5 * i), static_cast<int16_t>(80 + 3 * i),
                         i % 2 ? 2047 : 1100, i % 2);
    scene::setObject(5, -1, 0, 1);    // cut at the left edge
    scene::setObject(6, 376, 216, 1); // bottom-right corner, fully inside
    scene::setWorld(31, {.mode = WorldMode::Obj});
    scene::setWorld(30, {.mode = WorldMode::Obj}); // group 2: SPT2 = SPT1, no object
    scene::setWorld(29, {.mode = WorldMode::Obj}); // group 1: objects 10-19
    scene::setWorld(28, {.mode = WorldMode::Obj}); // group 0
    scene::setEnd(27);
    // The processor's drawing over the frame buffer: a diagonal of shades and a box.
    scene::draw();
    for (uint32_t i = 0; i < 224; ++i)
        scene::setFrameBufferPixel(150 + i, i, 1 + i % 3);
    for (uint32_t i = 0; i < 40; ++i) {
        scene::setFrameBufferPixel(300 + i, 20, 3);
        scene::setFrameBufferPixel(300 + i, 59, 3);
        scene::setFrameBufferPixel(300, 20 + i, 3);
        scene::setFrameBufferPixel(339, 20 + i, 3);
    }
    expectGolden(show(), "objects_overlay.png");
}

} // namespace
