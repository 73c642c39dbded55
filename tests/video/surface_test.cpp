// Software surfaces: fills, keyed and stretched copies, the layer upload, PNG files.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "host/surfaces/png_image.h"
#include "host/surfaces/software_output.h"
#include "host/surfaces/surface.h"
#include "video/palette.h"

namespace {

constexpr uint32_t kRed = rgb(200, 0, 0);
constexpr uint32_t kBlue = rgb(0, 0, 90);

Surface patterned(int w, int h) {
    Surface s(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            s.row(y)[x] = rgb(static_cast<uint8_t>(x), static_cast<uint8_t>(y), 1);
    return s;
}

TEST(Surface, StartsBlackAndFills) {
    Surface s(5, 3);
    EXPECT_EQ(s.width(), 5);
    EXPECT_EQ(s.height(), 3);
    EXPECT_EQ(s.pixel(4, 2), kBlack);
    s.fill(kRed);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(s.pixel(x, y), kRed);
}

TEST(Surface, KeyedCopyLeavesBlackSourcePixelsOut) {
    Surface source(4, 1);
    source.row(0)[0] = kRed;
    source.row(0)[1] = kBlack;
    source.row(0)[2] = 0xFF000000; // black whatever the unused top byte holds
    source.row(0)[3] = rgb(1, 0, 0);
    Surface destination(6, 2);
    destination.fill(kBlue);
    ASSERT_TRUE(keyedCopy(destination, {2, 1, 6, 2}, source, {0, 0, 4, 1}));
    EXPECT_EQ(destination.pixel(1, 1), kBlue);
    EXPECT_EQ(destination.pixel(2, 1), kRed);
    EXPECT_EQ(destination.pixel(3, 1), kBlue);
    EXPECT_EQ(destination.pixel(4, 1), kBlue);
    EXPECT_EQ(destination.pixel(5, 1), rgb(1, 0, 0));
    EXPECT_EQ(destination.pixel(2, 0), kBlue);
}

TEST(Surface, StretchedCopyScalesByNearestPixel) {
    const Surface source = patterned(4, 4);
    Surface destination(8, 2);
    // 2 x 2 source pixels to 8 x 2: each source column four times, rows 1:1.
    ASSERT_TRUE(stretchCopy(destination, {0, 0, 8, 2}, source, {1, 2, 3, 4}));
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(destination.pixel(x, 0), source.pixel(1 + x / 4, 2)) << x;
        EXPECT_EQ(destination.pixel(x, 1), source.pixel(1 + x / 4, 3)) << x;
    }
    // Shrinking 384 x 224 to half size takes every second pixel.
    const Surface big = patterned(384, 224);
    Surface half(192, 112);
    ASSERT_TRUE(stretchCopy(half, half.bounds(), big, big.bounds()));
    EXPECT_EQ(half.pixel(0, 0), big.pixel(0, 0));
    EXPECT_EQ(half.pixel(191, 111), big.pixel(382, 222));
    EXPECT_EQ(half.pixel(50, 7), big.pixel(100, 14));
}

TEST(Surface, CopiesWithRectanglesOutsideOrEmptyDoNothing) {
    const Surface source = patterned(8, 8);
    Surface destination(8, 8);
    const Rect bad[] = {{-1, 0, 4, 4}, {0, -1, 4, 4}, {5, 0, 9, 4}, {0, 5, 4, 9},
                        {3, 3, 3, 5},  {3, 3, 5, 3},  {4, 4, 2, 6}};
    for (const Rect& r : bad) {
        EXPECT_FALSE(keyedCopy(destination, {0, 0, 4, 4}, source, r));
        EXPECT_FALSE(keyedCopy(destination, r, source, {0, 0, 4, 4}));
        EXPECT_FALSE(stretchCopy(destination, r, source, {0, 0, 4, 4}));
    }
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(destination.pixel(x, y), kBlack);
}

TEST(LayerUpload, BottomUpRowsThroughTheColourTable) {
    auto layer = std::make_unique<LayerBitmap>();
    for (int i = 0; i < 256; ++i)
        layer->colours[i] = {static_cast<uint8_t>(i / 2), static_cast<uint8_t>(255 - i),
                             static_cast<uint8_t>(i), 0};
    // The first stored bytes are the bottom row.
    layer->pixels[0] = 7;
    layer->pixels[511] = 9;
    layer->pixels[511 * 512] = 200;
    layer->at(100, 300) = 33;
    EXPECT_EQ(layer->pixels[(511 - 300) * 512 + 100], 33);
    Surface surface(512, 512);
    ASSERT_TRUE(uploadBitmap(surface, *layer));
    EXPECT_EQ(surface.pixel(0, 511), rgb(7, 248, 3));
    EXPECT_EQ(surface.pixel(511, 511), rgb(9, 246, 4));
    EXPECT_EQ(surface.pixel(0, 0), rgb(200, 55, 100));
    EXPECT_EQ(surface.pixel(100, 300), rgb(33, 222, 16));
    EXPECT_EQ(surface.pixel(5, 5), rgb(0, 255, 0));
}

TEST(LayerUpload, HeaderDecidesTheMemoryOrder) {
    auto layer = std::make_unique<LayerBitmap>();
    for (int i = 0; i < 256; ++i)
        layer->colours[i] = {0, 0, static_cast<uint8_t>(i), 0};
    layer->pixels[0] = 50;
    Surface surface(512, 512);
    layer->header.biHeight = -512; // top-down
    ASSERT_TRUE(uploadBitmap(surface, *layer));
    EXPECT_EQ(surface.pixel(0, 0), rgb(50, 0, 0));
    EXPECT_EQ(surface.pixel(0, 511), kBlack);
    // Anything but an 8-bit 512 x 512 uncompressed bitmap is refused untouched.
    surface.fill(kBlue);
    layer->header.biHeight = 512;
    layer->header.biBitCount = 24;
    EXPECT_FALSE(uploadBitmap(surface, *layer));
    layer->header.biBitCount = 8;
    layer->header.biWidth = 1024;
    EXPECT_FALSE(uploadBitmap(surface, *layer));
    layer->header.biWidth = 512;
    layer->header.biClrUsed = 1000;
    EXPECT_FALSE(uploadBitmap(surface, *layer));
    EXPECT_EQ(surface.pixel(0, 511), kBlue);
    // A short colour table: unused entries draw black.
    layer->header.biClrUsed = 16;
    ASSERT_TRUE(uploadBitmap(surface, *layer));
    EXPECT_EQ(surface.pixel(0, 511), kBlack);
}

TEST(SoftwareOutput, SurfaceSizesByMode) {
    SoftwareOutput windowed(OutputMode::Windowed);
    EXPECT_EQ(windowed.frameSurface().width(), 384);
    EXPECT_EQ(windowed.frameSurface().height(), 224);
    EXPECT_EQ(windowed.layerSurface().width(), 512);
    EXPECT_EQ(windowed.layerSurface().height(), 512);
    SoftwareOutput full(OutputMode::FullScreen);
    EXPECT_EQ(full.frameSurface().width(), 640);
    EXPECT_EQ(full.frameSurface().height(), 480);
    int presented = 0;
    full.setPresentHandler([&](const Surface& frame) {
        ++presented;
        EXPECT_EQ(&frame, &full.frameSurface());
    });
    full.presentFrame();
    EXPECT_EQ(presented, 1);
}

// The output converts uploads as it copies from them; the frame must come out as if the
// whole layer had been uploaded and then copied with the black key.
TEST(SoftwareOutput, CopiesMatchAFullUploadAndKeyedCopy) {
    auto layer = std::make_unique<LayerBitmap>();
    uint32_t seed = 12345;
    for (auto& b : layer->pixels) {
        seed = seed * 1103515245 + 12345;
        // Plenty of zero runs, and every other value somewhere.
        b = (seed >> 28) < 6 ? 0 : static_cast<uint8_t>(seed >> 16);
    }
    for (int b : {-5, 0, 3}) {
        SCOPED_TRACE(b);
        applyBrightness(layer->colours, b);
        if (b == 3) layer->colours[0] = {0, 0, 9, 0}; // byte 0 not black: no run skipping
        SoftwareOutput output;
        Surface expected(384, 224);
        Surface full(512, 512);
        output.frameSurface().fill(kBlue);
        expected.fill(kBlue);
        ASSERT_TRUE(output.uploadLayer(*layer));
        ASSERT_TRUE(uploadBitmap(full, *layer));
        const Rect copies[][2] = {{{0, 0, 384, 224}, {0, 0, 384, 224}},
                                  {{10, 20, 107, 21}, {415, 300, 512, 301}},
                                  {{3, 5, 8, 200}, {0, 317, 5, 512}}};
        for (const auto& c : copies) {
            output.copyLayer(c[0], c[1]);
            keyedCopy(expected, c[0], full, c[1]);
        }
        for (int y = 0; y < 224; ++y)
            for (int x = 0; x < 384; ++x)
                ASSERT_EQ(output.frameSurface().pixel(x, y), expected.pixel(x, y)) << x << "," << y;
        // Reading the layer surface shows the whole upload.
        const Surface& uploaded = output.layerSurface();
        for (int y = 0; y < 512; y += 7)
            for (int x = 0; x < 512; x += 5)
                ASSERT_EQ(uploaded.pixel(x, y), full.pixel(x, y)) << x << "," << y;
    }
}

TEST(SoftwareOutput, RefusedUploadKeepsThePreviousLayer) {
    auto layer = std::make_unique<LayerBitmap>();
    applyBrightness(layer->colours, 0);
    layer->pixels.fill(200);
    SoftwareOutput output;
    ASSERT_TRUE(output.uploadLayer(*layer));
    auto bad = std::make_unique<LayerBitmap>();
    bad->header.biBitCount = 4;
    EXPECT_FALSE(output.uploadLayer(*bad));
    output.copyLayer({0, 0, 2, 2}, {0, 0, 2, 2});
    EXPECT_EQ(output.frameSurface().pixel(1, 1), rgb(200, 0, 0));
}

class PngFiles : public ::testing::Test {
  protected:
    std::filesystem::path dir;
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("korrin_png_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
};

TEST_F(PngFiles, RoundTripKeepsEveryPixel) {
    const Surface source = patterned(37, 11);
    const RgbImage image = toRgbImage(source, source.bounds());
    ASSERT_EQ(image.width, 37);
    ASSERT_EQ(image.height, 11);
    EXPECT_EQ(image.pixel(36, 10), source.pixel(36, 10));
    const std::string path = (dir / "a.png").string();
    std::string error;
    ASSERT_TRUE(writePng(path, image, &error)) << error;
    RgbImage back;
    ASSERT_TRUE(readPng(path, back, &error)) << error;
    EXPECT_EQ(back, image);
}

TEST_F(PngFiles, PartOfASurface) {
    const Surface source = patterned(10, 10);
    const RgbImage image = toRgbImage(source, {2, 3, 20, 5}); // clipped to the surface
    ASSERT_EQ(image.width, 8);
    ASSERT_EQ(image.height, 2);
    EXPECT_EQ(image.pixel(0, 0), source.pixel(2, 3));
    EXPECT_EQ(image.pixel(7, 1), source.pixel(9, 4));
}

TEST_F(PngFiles, FailuresAreReportedNotCrashed) {
    std::string error;
    RgbImage image;
    EXPECT_FALSE(readPng((dir / "missing.png").string(), image, &error));
    EXPECT_FALSE(error.empty());
    // A truncated PNG: the signature and half a header.
    const std::string broken = (dir / "broken.png").string();
    {
        std::ofstream out(broken, std::ios::binary);
        static const char bytes[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0";
        out.write(bytes, sizeof bytes - 1);
    }
    error.clear();
    EXPECT_FALSE(readPng(broken, image, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(writePng((dir / "empty.png").string(), RgbImage{}, &error));
    const Surface s = patterned(2, 2);
    EXPECT_FALSE(
        writePng((dir / "no" / "such" / "dir.png").string(), toRgbImage(s, s.bounds()), &error));
}

} // namespace
