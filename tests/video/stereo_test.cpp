// Both eyes: parallax of every world mode and of objects, the eye flags, the right frame
// buffer, and how the stereo modes lay out and colour the picture.
#include <gtest/gtest.h>

#include "host/surfaces/offscreen_display.h"
#include "host/surfaces/stereo_settings.h"
#include "scene.h"
#include "services/settings.h"
#include "video/stereo.h"

namespace {

constexpr uint8_t kSolid = 0xC0;  // index 3 under scene::plainRegisters
constexpr uint8_t kShade1 = 0x40; // shade 1 under scene::plainRegisters

StereoSettings stereo(StereoMode mode) {
    StereoSettings s;
    s.mode = mode;
    return s;
}

class Stereo : public ::testing::Test {
  protected:
    OffscreenDisplay display;

    void SetUp() override {
        scene::reset();
        display.renderer().setSource(&scene::picture());
        scene::plainRegisters();
        vip.SPT[3] = 3;
        scene::setSolidCharacter(1, 3);
        // One solid character in map cell (2, 0): layer columns 16-23, rows 0-7.
        scene::setMapEntry(0, 2, 0, scene::mapEntry(1));
    }

    // The worlds drawn as a front-end showing this mode has them drawn, then shown.
    static void draw(StereoMode mode) {
        scene::draw({.fixedShades = false, .plainLeftEye = mode == StereoMode::LeftEye});
    }
    RgbImage render(StereoMode mode) {
        draw(mode);
        display.setStereo(stereo(mode));
        EXPECT_TRUE(display.renderFrame(scene::picture()));
        return display.picture();
    }

    // Left and right eye of one frame, read from the side-by-side picture.
    struct Eyes {
        RgbImage picture;
        uint8_t left(int x, int y) const { return redOf(picture.pixel(x, y)); }
        uint8_t right(int x, int y) const { return redOf(picture.pixel(384 + x, y)); }
    };
    Eyes renderEyes() {
        Eyes eyes{render(StereoMode::SideBySide)};
        EXPECT_EQ(eyes.picture.width, 768);
        return eyes;
    }
};

// The first column of row y where the picture shows the solid shade, or -1.
int firstSolid(bool right, const RgbImage& picture, int y) {
    for (int x = 0; x < 384; ++x)
        if (redOf(picture.pixel((right ? 384 : 0) + x, y)) == kSolid) return x;
    return -1;
}

// ---------------------------------------------------------------------------------------
// Parallax of each world mode and of objects, both signs. The solid block lies at layer
// column 16, so a world at GX = 100 shows it at 116 without parallax.

struct ParallaxCase {
    const char* name;
    WorldMode mode;
    int16_t GP, MP, MX;
    int16_t hbiasLeft, hbiasRight; // HBias only: every line's two offsets
    int jp;                        // Obj only
    int left, right;               // first solid column of each eye
};

const ParallaxCase kParallaxCases[] = {
    {"NormalPositiveGP", WorldMode::Normal, 3, 0, 0, 0, 0, 0, 113, 119},
    {"NormalNegativeGP", WorldMode::Normal, -5, 0, 0, 0, 0, 0, 121, 111},
    // MX - MP and MX + MP: the source moves, so the picture moves the other way.
    {"NormalPositiveMP", WorldMode::Normal, 0, 4, 8, 0, 0, 0, 112, 104},
    {"NormalNegativeMP", WorldMode::Normal, 0, -4, 8, 0, 0, 0, 104, 112},
    // Each eye takes its own offset from the table: the first halfword left, the second right.
    {"HBiasPositiveGP", WorldMode::HBias, 3, 0, 0, 2, -6, 0, 111, 125},
    {"HBiasNegativeGP", WorldMode::HBias, -5, 0, 0, 0, 0, 0, 121, 111},
    {"HBiasMP", WorldMode::HBias, 0, 4, 8, 0, 0, 0, 112, 104},
    // An unscaled affine world: GP moves the window, and the parameter table's MP moves
    // each eye's source the way GP moves its window (the world's own MP is not used).
    {"AffinPositiveGP", WorldMode::Affin, 3, 4, 0, 0, 0, 0, 109, 123},
    {"AffinNegativeGP", WorldMode::Affin, -5, -4, 0, 0, 0, 0, 125, 107},
    // Objects at JX = 100: JX - JP and JX + JP.
    {"ObjPositiveJP", WorldMode::Obj, 0, 0, 0, 0, 0, 3, 97, 103},
    {"ObjNegativeJP", WorldMode::Obj, 0, 0, 0, 0, 0, -5, 105, 95},
    {"ObjLargestNegativeJP", WorldMode::Obj, 0, 0, 0, 0, 0, -512, -1, -1},
};

void PrintTo(const ParallaxCase& c, std::ostream* os) {
    *os << c.name;
}

class StereoParallax : public Stereo, public ::testing::WithParamInterface<ParallaxCase> {};

TEST_P(StereoParallax, EachEyeSeesItsOwnPosition) {
    const ParallaxCase& c = GetParam();
    if (c.mode == WorldMode::Obj) {
        // A world of group 3 with one object showing character 1 to both eyes.
        scene::setStereoObject(3, 100, 50, 1, true, true, c.jp);
        scene::setWorld(31, {.mode = WorldMode::Obj, .ron = true});
    } else {
        scene::setWorld(31, {.mode = c.mode,
                             .GX = 100,
                             .GY = 50,
                             .MX = c.MX,
                             .W = 63,
                             .H = 7,
                             .PARAM_BASE = 0x1000,
                             .ron = true,
                             .GP = c.GP,
                             .MP = c.MP});
        for (uint32_t k = 0; k < 8; ++k) {
            if (c.mode == WorldMode::Affin) {
                // Line k samples map row k from column 0, a pixel a step.
                scene::setAffine(0x1000, k, 0, c.MP, static_cast<int16_t>(8 * k), 512, 0);
                continue;
            }
            scene::setHBias(0x1000, k, c.hbiasLeft);
            scene::setHBiasRight(0x1000, k, c.hbiasRight);
        }
    }
    scene::setEnd(30);
    const Eyes eyes = renderEyes();
    EXPECT_EQ(firstSolid(false, eyes.picture, 53), c.left);
    EXPECT_EQ(firstSolid(true, eyes.picture, 53), c.right);
    if (c.left >= 0) {
        EXPECT_EQ(eyes.left(c.left + 7, 53), kSolid) << "eight columns wide";
        EXPECT_EQ(eyes.left(c.left + 8, 53), 0);
        EXPECT_EQ(eyes.left(c.left, 49), 0) << "rows 50-57 only";
        EXPECT_EQ(eyes.left(c.left, 57), kSolid);
    }
    if (c.right >= 0) {
        EXPECT_EQ(eyes.right(c.right + 7, 53), kSolid);
        EXPECT_EQ(eyes.right(c.right + 8, 53), 0);
    }

    // The plain left eye ignores parallax and the right eye's table column: the world as
    // if GP, MP, JP and the right-eye offsets were 0.
    const RgbImage plain = render(StereoMode::LeftEye);
    ASSERT_EQ(plain.width, 384);
    const int expectedPlain = c.mode == WorldMode::Obj ? 100
                              : c.mode == WorldMode::HBias
                                  ? 116 - c.MX - c.hbiasLeft
                                  : 116 - (c.mode == WorldMode::Affin ? 0 : c.MX);
    EXPECT_EQ(firstSolid(false, plain, 53), expectedPlain);
}

INSTANTIATE_TEST_SUITE_P(Modes, StereoParallax, ::testing::ValuesIn(kParallaxCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Eye flags

struct FlagCase {
    bool lon, ron;
};

class StereoWorldFlags : public Stereo, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(StereoWorldFlags, AWorldShowsToTheEyesOfItsFlags) {
    const FlagCase f = GetParam();
    scene::setWorld(31, {.lon = f.lon, .GX = 100, .GY = 50, .W = 63, .H = 7, .ron = f.ron});
    scene::setEnd(30);
    const Eyes eyes = renderEyes();
    EXPECT_EQ(eyes.left(116, 53), f.lon ? kSolid : 0);
    EXPECT_EQ(eyes.right(116, 53), f.ron ? kSolid : 0);
    // The plain left eye never reads RON.
    EXPECT_EQ(redOf(render(StereoMode::LeftEye).pixel(116, 53)), f.lon ? kSolid : 0);
    EXPECT_EQ(redOf(render(StereoMode::LeftParallax).pixel(116, 53)), f.lon ? kSolid : 0);
    EXPECT_EQ(redOf(render(StereoMode::RightEye).pixel(116, 53)), f.ron ? kSolid : 0);
}

TEST_P(StereoWorldFlags, AnObjectShowsToTheEyesOfItsFlags) {
    const FlagCase f = GetParam();
    scene::setStereoObject(3, 100, 50, 1, f.lon, f.ron, 0);
    scene::setWorld(31, {.mode = WorldMode::Obj, .ron = true});
    scene::setEnd(30);
    const Eyes eyes = renderEyes();
    EXPECT_EQ(eyes.left(100, 53), f.lon ? kSolid : 0);
    EXPECT_EQ(eyes.right(100, 53), f.ron ? kSolid : 0);
    EXPECT_EQ(redOf(render(StereoMode::LeftEye).pixel(100, 53)), f.lon ? kSolid : 0);
}

INSTANTIATE_TEST_SUITE_P(Flags, StereoWorldFlags,
                         ::testing::Values(FlagCase{true, true}, FlagCase{true, false},
                                           FlagCase{false, true}, FlagCase{false, false}),
                         [](const auto& info) {
                             return std::string(info.param.lon ? "L" : "") +
                                    (info.param.ron ? "R" : "") +
                                    (info.param.lon || info.param.ron ? "" : "None");
                         });

// An object world seen by the right eye alone uses up its group for both eyes, as the
// hardware's does, and for the plain left eye as well.
TEST_F(Stereo, ARightEyeObjectWorldUsesUpItsGroup) {
    vip.SPT[2] = 2;
    vip.SPT[3] = 3;
    scene::setStereoObject(3, 100, 50, 1, true, true, 0); // group 3
    scene::setStereoObject(1, 200, 50, 1, true, true, 0); // group 2 (object 2 is shared)
    scene::setWorld(31, {.lon = false, .mode = WorldMode::Obj, .ron = true});
    scene::setWorld(30, {.mode = WorldMode::Obj});
    scene::setEnd(29);
    const Eyes eyes = renderEyes();
    EXPECT_EQ(eyes.right(100, 53), kSolid) << "world 31 draws group 3 for the right eye";
    EXPECT_EQ(eyes.left(100, 53), 0);
    EXPECT_EQ(eyes.left(200, 53), kSolid) << "world 30 draws group 2";
    const RgbImage plain = render(StereoMode::LeftEye);
    EXPECT_EQ(redOf(plain.pixel(100, 53)), 0);
    EXPECT_EQ(redOf(plain.pixel(200, 53)), kSolid) << "world 30 draws group 2";
}

TEST_F(Stereo, EachEyeShowsItsOwnFrameBuffer) {
    scene::setEnd(31);
    draw(StereoMode::SideBySide);
    scene::setFrameBufferPixel(10, 10, 3);
    scene::setFrameBufferPixel(20, 10, 2, kRightFrameBuffer0);
    display.setStereo(stereo(StereoMode::SideBySide));
    ASSERT_TRUE(display.renderFrame(scene::picture()));
    const Eyes eyes{display.picture()};
    EXPECT_EQ(eyes.left(10, 10), kSolid);
    EXPECT_EQ(eyes.left(20, 10), 0);
    EXPECT_EQ(eyes.right(10, 10), 0);
    EXPECT_EQ(eyes.right(20, 10), 0x80);
    display.setStereo(stereo(StereoMode::LeftEye));
    ASSERT_TRUE(display.renderFrame(scene::picture()));
    EXPECT_EQ(redOf(display.picture().pixel(10, 10)), kSolid);
    EXPECT_EQ(redOf(display.picture().pixel(20, 10)), 0);
}

// ---------------------------------------------------------------------------------------
// Layout and colours

// A left-eye world at 100 and a right-eye world at 300, both against background shade 1.
class StereoLayout : public Stereo {
  protected:
    void SetUp() override {
        Stereo::SetUp();
        vip.BKCOL = 1;
        scene::setWorld(31, {.GX = 84, .GY = 50, .W = 63, .H = 7});
        scene::setWorld(30, {.lon = false, .GX = 284, .GY = 50, .W = 63, .H = 7, .ron = true});
        scene::setEnd(29);
    }
};

TEST_F(StereoLayout, SideBySidePutsTheLeftPictureLeftAndCrossedSwapsThem) {
    for (StereoMode mode : {StereoMode::SideBySide, StereoMode::Crossed}) {
        const bool crossed = mode == StereoMode::Crossed;
        const RgbImage picture = render(mode);
        ASSERT_EQ(picture.width, 768);
        ASSERT_EQ(picture.height, 224);
        const int leftAt = crossed ? 384 : 0, rightAt = crossed ? 0 : 384;
        EXPECT_EQ(picture.pixel(leftAt + 100, 53), rgb(kSolid, 0, 0));
        EXPECT_EQ(picture.pixel(leftAt + 300, 53), rgb(kShade1, 0, 0));
        EXPECT_EQ(picture.pixel(rightAt + 300, 53), rgb(kSolid, 0, 0));
        EXPECT_EQ(picture.pixel(rightAt + 100, 53), rgb(kShade1, 0, 0));
        EXPECT_EQ(picture.pixel(383, 223), rgb(kShade1, 0, 0));
        EXPECT_EQ(picture.pixel(384, 0), rgb(kShade1, 0, 0));
    }
}

TEST_F(StereoLayout, FullScreenSideBySideGivesEachEyeItsOwnScreen) {
    OffscreenDisplay full(OutputMode::FullScreen);
    full.renderer().setSource(&scene::picture());
    full.setStereo(stereo(StereoMode::SideBySide));
    draw(StereoMode::SideBySide);
    ASSERT_TRUE(full.renderFrame(scene::picture()));
    const Surface& frame = full.output().frameSurface();
    ASSERT_EQ(frame.width(), 1280);
    ASSERT_EQ(frame.height(), 480);
    EXPECT_EQ(frame.pixel(100, 53), rgb(kSolid, 0, 0));
    EXPECT_EQ(frame.pixel(640 + 300, 53), rgb(kSolid, 0, 0));
    EXPECT_EQ(frame.pixel(640 + 100, 53), rgb(kShade1, 0, 0));
    EXPECT_EQ(frame.pixel(384, 0), kBlack);
    EXPECT_EQ(frame.pixel(639, 479), kBlack);
    EXPECT_EQ(frame.pixel(640 + 384, 0), kBlack);
    EXPECT_EQ(full.picture().width, 768);
    EXPECT_EQ(full.picture().pixel(384 + 300, 53), rgb(kSolid, 0, 0));
}

TEST_F(StereoLayout, AnaglyphAddsTheEyesInTheirColours) {
    const RgbImage picture = render(StereoMode::Anaglyph);
    ASSERT_EQ(picture.width, 384);
    // Red and cyan by default: where the eyes differ each shows in its own colour; the
    // shared background is both.
    EXPECT_EQ(picture.pixel(100, 53), rgb(kSolid, kShade1, kShade1));
    EXPECT_EQ(picture.pixel(300, 53), rgb(kShade1, kSolid, kSolid));
    EXPECT_EQ(picture.pixel(10, 10), rgb(kShade1, kShade1, kShade1));

    // Any two colours, each scaled by its eye's shade; a sum above 255 stays at 255.
    StereoSettings s = stereo(StereoMode::Anaglyph);
    s.leftColour = 0xC86400;  // 200, 100, 0
    s.rightColour = 0x64C8FF; // 100, 200, 255
    display.setStereo(s);
    ASSERT_TRUE(display.renderFrame(scene::picture()));
    const RgbImage mixed = display.picture();
    auto scaled = [](int c, int v) { return (c * v + 127) / 255; };
    EXPECT_EQ(mixed.pixel(100, 53),
              rgb(std::min(255, scaled(200, kSolid) + scaled(100, kShade1)),
                  scaled(100, kSolid) + scaled(200, kShade1), scaled(255, kShade1)));
    vip.BKCOL = 3;
    scene::setEnd(31);
    draw(StereoMode::Anaglyph);
    s.leftColour = 0xFF0000;
    s.rightColour = 0x00FFFF;
    display.setStereo(s);
    ASSERT_TRUE(display.renderFrame(scene::picture()));
    EXPECT_EQ(display.picture().pixel(0, 0), rgb(kSolid, kSolid, kSolid));
}

TEST_F(StereoLayout, DisplayColourTintsEveryShadeAsBrightnessScalesIt) {
    for (StereoMode mode : {StereoMode::LeftEye, StereoMode::RightEye, StereoMode::SideBySide}) {
        SCOPED_TRACE(static_cast<int>(mode));
        StereoSettings s = stereo(mode);
        s.colour = 0x808080;
        draw(mode);
        display.setStereo(s);
        display.applyBrightness(-5);
        ASSERT_TRUE(display.renderFrame(scene::picture()));
        const RgbImage picture = display.picture();
        // Shade 1 (0x40) under brightness -5 is red 18; grey 0x80 scales that to 9.
        const uint8_t g = (0x80 * 18 + 127) / 255;
        EXPECT_EQ(picture.pixel(10, 10), rgb(g, g, g));
        display.applyBrightness(0);
    }
    // Pure red is the picture as drawn.
    const RgbImage red = render(StereoMode::LeftParallax);
    EXPECT_EQ(red.pixel(100, 53), rgb(kSolid, 0, 0));
    EXPECT_EQ(red.pixel(10, 10), rgb(kShade1, 0, 0));
}

TEST(StereoSettings, ReadFromTheStoreWithDefaultsAndLimits) {
    MemorySettingsStore store;
    setSettingsStore(&store);
    EXPECT_EQ(readStereoSettings(), StereoSettings{});
    EXPECT_EQ(readStereoSettings().colour, 0xFF0000u);
    EXPECT_EQ(readStereoSettings().rightColour, 0x00FFFFu);
    writeOption(kStereo, 3);
    writeOption(kColour, -1);
    writeOption(kLeftColour, 0x123456);
    StereoSettings s = readStereoSettings();
    EXPECT_EQ(s.mode, StereoMode::Crossed);
    EXPECT_EQ(s.colour, 0xFFFFFFu) << "only the low 24 bits";
    EXPECT_EQ(s.leftColour, 0x123456u);
    for (int bad : {-1, 6, 1000}) {
        writeOption(kStereo, bad);
        EXPECT_EQ(readStereoSettings().mode, StereoMode::LeftEye) << bad;
    }
    setSettingsStore(nullptr);
}

} // namespace
