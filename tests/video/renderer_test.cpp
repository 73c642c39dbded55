// The display of the frame buffers, and clipping.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <vector>

#include "core/vip_drawing.h"
#include "scene.h"
#include "video/renderer.h"

namespace {

// Records what the renderer asks of its surfaces.
class RecordingOutput : public LayerOutput {
  public:
    // One entry per copyLayer call; the stamped upload count lets a test check that a copy came
    // after the upload it draws from.
    struct Copy {
        Rect destination, source;
        int upload; // number of uploads made before this copy
    };
    std::vector<Copy> copies;
    int uploads = 0;
    int frames = 0;
    int clears = 0;
    // When set, uploadLayer returns false without counting the upload or calling onUpload, so
    // tests can see how the renderer handles a failed upload.
    bool failUploads = false;
    // Called with each layer that uploads successfully, so a test can read the pixels the renderer
    // built.
    std::function<void(const LayerBitmap&)> onUpload;
    // Runs inside presentFrame, which lets a test call renderFrame again while a frame is still in
    // progress.
    std::function<void()> onPresent;

    void clearFrame() override { ++clears; }
    bool uploadLayer(const LayerBitmap& layer) override {
        if (failUploads) return false;
        ++uploads;
        if (onUpload) onUpload(layer);
        return true;
    }
    void copyLayer(const Rect& d, const Rect& s) override { copies.push_back({d, s, uploads}); }
    void presentFrame() override {
        ++frames;
        if (onPresent) onPresent();
    }
};

// output and frameInProgress are declared before renderer, so both are constructed before the
// renderer's initializer takes them by reference.
class Renderer : public ::testing::Test {
  protected:
    RecordingOutput output;
    std::atomic<bool> frameInProgress{false};
    LayerRenderer renderer{output, frameInProgress};
    // Each test starts from a fresh scene, with the renderer reading the shared scene picture.
    void SetUp() override {
        scene::reset();
        renderer.setSource(&scene::picture());
    }
};

// Rects here are left, top, right, bottom, with right and bottom one past the last column and row.
// So this is the whole 384 by 224 screen.
constexpr Rect kScreen{0, 0, 384, 224};

// ---------------------------------------------------------------------------------------
// clipToScreen

struct ClipCase {
    const char* name;
    Rect d, s;
    Rect clippedD, clippedS;
};

// Each cut to the destination moves the matching source edge by the same amount. When both sides
// are cut, the source keeps its right and bottom edges: 600 - 384 = 216 and 310 - 224 = 86. A rect
// wholly off screen comes back zero-wide or zero-high rather than being dropped.
const ClipCase clipCases[] = {
    {"inside", {10, 20, 110, 70}, {5, 6, 105, 56}, {10, 20, 110, 70}, {5, 6, 105, 56}},
    {"cut at the left keeps the source's right edge",
     {-10, 0, 90, 50},
     {0, 0, 100, 50},
     {0, 0, 90, 50},
     {10, 0, 100, 50}},
    {"cut at the top keeps the source's bottom edge",
     {0, -5, 20, 15},
     {0, 100, 20, 120},
     {0, 0, 20, 15},
     {0, 105, 20, 120}},
    {"cut at the right keeps the source's left edge",
     {300, 0, 400, 10},
     {0, 0, 100, 10},
     {300, 0, 384, 10},
     {0, 0, 84, 10}},
    {"cut at the bottom", {0, 200, 10, 250}, {0, 0, 10, 50}, {0, 200, 10, 224}, {0, 0, 10, 24}},
    {"wider than the screen on both sides",
     {-100, -10, 500, 300},
     {0, 0, 600, 310},
     {0, 0, 384, 224},
     {216, 86, 600, 310}},
    {"wholly right of the screen",
     {400, 0, 450, 10},
     {0, 0, 50, 10},
     {384, 0, 384, 10},
     {0, 0, 0, 10}},
    {"wholly above the screen", {0, -50, 10, -20}, {0, 0, 10, 30}, {0, 0, 10, 0}, {0, 30, 10, 30}},
    {"wholly left of the screen",
     {-60, 0, -20, 10},
     {0, 0, 40, 10},
     {0, 0, 0, 10},
     {40, 0, 40, 10}},
    {"wide window starting on screen is cut to 384",
     {0, 0, 600, 224},
     {0, 0, 600, 224},
     {0, 0, 384, 224},
     {0, 0, 384, 224}},
};

TEST(ClipToScreen, Cases) {
    for (const auto& c : clipCases) {
        // Names the failing case in the output, since all cases share one test.
        SCOPED_TRACE(c.name);
        Rect d = c.d, s = c.s;
        LayerRenderer::clipToScreen(d, s);
        EXPECT_EQ(d, c.clippedD);
        EXPECT_EQ(s, c.clippedS);
    }
}

// ---------------------------------------------------------------------------------------
// The display

// The display shows the frame buffer pair the snapshot names, each eye its own buffer, its
// shades lit through the brightness registers; the layer's rows 0-223 and columns 0-383.
TEST_F(Renderer, ShowsTheDisplayedPairThroughTheBrightnessRegisters) {
    scene::plainRegisters(); // levels 0x40, 0x80, 0xC0
    // The left buffer of pair 1 gets each shade and the right buffer gets 3 - shade. Pair 0 gets
    // shade 3 at the same spots, so a wrong pair would show.
    const struct {
        uint32_t c, y;
        unsigned shade;
    } pixels[] = {{0, 0, 1}, {383, 0, 2}, {0, 223, 3}, {383, 223, 1}, {17, 9, 3}, {200, 100, 2}};
    for (const auto& p : pixels) {
        scene::setFrameBufferPixel(p.c, p.y, p.shade, kLeftFrameBufferAt[1]);
        scene::setFrameBufferPixel(p.c, p.y, 3 - p.shade, kRightFrameBufferAt[1]);
        scene::setFrameBufferPixel(p.c, p.y, 3, kLeftFrameBufferAt[0]); // not shown
    }
    scene::state().video.displayPair = 1;
    StereoSettings stereo;
    // Side by side uploads both eyes, left first, so shown[0] is the left eye and shown[1] the
    // right.
    stereo.mode = StereoMode::SideBySide;
    renderer.setStereo(stereo);
    std::vector<std::vector<uint8_t>> shown;
    output.onUpload = [&](const LayerBitmap& layer) {
        std::vector<uint8_t> picture;
        for (int y = 0; y < 224; ++y)
            picture.insert(picture.end(), layer.row(y), layer.row(y) + 384);
        shown.push_back(std::move(picture));
    };
    ASSERT_TRUE(renderer.renderFrame(scene::picture()));
    ASSERT_EQ(shown.size(), 2u);
    const uint8_t level[4] = {0, 0x40, 0x80, 0xC0};
    for (const auto& p : pixels) {
        EXPECT_EQ(shown[0][p.y * 384 + p.c], level[p.shade]) << p.c << "," << p.y;
        EXPECT_EQ(shown[1][p.y * 384 + p.c], level[3 - p.shade]) << p.c << "," << p.y;
    }
    EXPECT_EQ(shown[0][5 * 384 + 5], 0); // shade 0 is dark
    // Only the six chosen pixels are lit in the left eye, so nothing from pair 0 leaked in.
    EXPECT_EQ(std::count_if(shown[0].begin(), shown[0].end(), [](uint8_t v) { return v; }),
              std::size(pixels));
}

// Each group of four columns emits its column-table entry's repeat + 1 times: the entry's
// high byte multiplies its brightness (the display reads the table from its end).
TEST_F(Renderer, TheColumnTableRepeatMultipliesAColumnGroupsBrightness) {
    scene::plainRegisters(); // levels 0x40, 0x80, 0xC0
    for (uint32_t c = 0; c < 384; ++c)
        scene::setFrameBufferPixel(c, 50, 1, kLeftFrameBufferAt[0]);
    // The table is read from its end: entry 255 covers columns 0-3, and entry 255 - 380 / 4 = 160
    // covers columns 380-383. High byte 1 means two emissions, so 0x40 * 2 = 0x80.
    store16(scene::vram() + kLeftColumnTable + 2 * 255, 0x0120);  // columns 0-3: twice
    store16(scene::vram() + kLeftColumnTable + 2 * 160, 0x0520);  // columns 380-383: six times
    // This is the right eye's table, so it must not change the left eye's row checked below.
    store16(scene::vram() + kRightColumnTable + 2 * 200, 0x0320); // the other eye's table
    std::vector<uint8_t> row;
    output.onUpload = [&](const LayerBitmap& layer) {
        row.assign(layer.row(50), layer.row(50) + 384);
    };
    ASSERT_TRUE(renderer.renderFrame(scene::picture()));
    ASSERT_EQ(row.size(), 384u);
    for (uint32_t c = 0; c < 384; ++c) {
        // High byte 5 gives six emissions: 6 * 0x40 = 0x180 does not fit in a byte and shows as
        // 0xFF.
        const uint8_t expected = c < 4 ? 0x80 : c >= 380 ? 0xFF : 0x40;
        EXPECT_EQ(row[c], expected) << c;
    }
}

TEST_F(Renderer, ADisplayThatIsOffShowsBlack) {
    scene::plainRegisters();
    scene::setFrameBufferPixel(10, 10, 3, kLeftFrameBufferAt[0]);
    scene::setDisplayOn(false);
    ASSERT_TRUE(renderer.renderFrame(scene::picture()));
    // With the display off nothing is uploaded or copied, but the frame is still cleared and
    // presented once.
    EXPECT_EQ(output.uploads, 0);
    EXPECT_TRUE(output.copies.empty());
    EXPECT_EQ(output.clears, 1);
    EXPECT_EQ(output.frames, 1);
}

TEST_F(Renderer, FailedUploadsCopyNothing) {
    output.failUploads = true;
    ASSERT_TRUE(renderer.renderFrame(scene::picture()));
    // A failed upload stops the copy but not the present.
    EXPECT_TRUE(output.copies.empty());
    EXPECT_EQ(output.frames, 1);
}

TEST_F(Renderer, RenderFrameOrderAndTheFrameInProgressFlag) {
    int nested = -1;
    // The nested call runs during presentFrame, while the flag is still set.
    output.onPresent = [&] { nested = renderer.renderFrame(scene::picture()) ? 1 : 0; };
    ASSERT_TRUE(renderer.renderFrame(scene::picture()));
    EXPECT_EQ(nested, 0); // a call while a frame is in progress returns at once
    EXPECT_EQ(output.frames, 1);
    EXPECT_EQ(output.clears, 1);
    // The eye's frame buffer, uploaded once and copied whole.
    ASSERT_EQ(output.copies.size(), 1u);
    // The only copy came after the single upload.
    EXPECT_EQ(output.copies[0].upload, 1);
    EXPECT_EQ(output.copies[0].destination, kScreen);
    EXPECT_EQ(output.copies[0].source, kScreen);
    // The flag is shared by every renderer.
    RecordingOutput other;
    // second shares frameInProgress, so it is refused while renderer is presenting.
    LayerRenderer second(other, frameInProgress);
    second.setSource(&scene::picture());
    output.onPresent = [&] { nested = second.renderFrame(scene::picture()) ? 1 : 0; };
    ASSERT_TRUE(renderer.renderFrame(scene::picture()));
    EXPECT_EQ(nested, 0);
    EXPECT_EQ(other.frames, 0);
    // Without the hook, the flag has been cleared by the time the earlier call returns, and second
    // draws its frame.
    output.onPresent = nullptr;
    EXPECT_TRUE(second.renderFrame(scene::picture()));
    EXPECT_EQ(other.frames, 1);
}

} // namespace
