// The world loop, the world modes' rectangles, clipping, characters and object groups.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <vector>

#include "scene.h"
#include "video/renderer.h"

namespace {

// Records what the renderer asks of its surfaces.
class RecordingOutput : public LayerOutput {
  public:
    struct Copy {
        Rect destination, source;
        int upload; // number of uploads made before this copy
    };
    std::vector<Copy> copies;
    int uploads = 0;
    int frames = 0;
    int clears = 0;
    bool failUploads = false;
    std::function<void(const LayerBitmap&)> onUpload;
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

class Renderer : public ::testing::Test {
  protected:
    RecordingOutput output;
    std::atomic<bool> frameInProgress{false};
    LayerRenderer renderer{output, frameInProgress};
    void SetUp() override {
        scene::reset();
        renderer.setSource(&scene::state());
    }

    // Copies made by drawWorlds for the worlds, without the final overlay copy.
    std::vector<RecordingOutput::Copy> worldCopies() {
        output.copies.clear();
        renderer.drawWorlds();
        auto copies = output.copies;
        EXPECT_FALSE(copies.empty());
        if (!copies.empty()) copies.pop_back();
        return copies;
    }
};

constexpr Rect kScreen{0, 0, 384, 224};

// ---------------------------------------------------------------------------------------
// clipToScreen

struct ClipCase {
    const char* name;
    Rect d, s;
    Rect clippedD, clippedS;
};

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
        SCOPED_TRACE(c.name);
        Rect d = c.d, s = c.s;
        LayerRenderer::clipToScreen(d, s);
        EXPECT_EQ(d, c.clippedD);
        EXPECT_EQ(s, c.clippedS);
    }
}

// ---------------------------------------------------------------------------------------
// Characters

const scene::CharacterRows kArrow = {
    "12300000", "01000000", "00200000", "00030000", "00000000", "00000000", "00000000", "00000003",
};

TEST_F(Renderer, PutCharacterWithEveryFlip) {
    scene::setCharacter(700, kArrow);
    const LevelTable levels{0, 10, 20, 30};
    renderer.layer().pixels.fill(99);
    struct FlipCase {
        bool h, v;
        int x0, y0; // where pixel (0, 0) of the character lands, relative to (8, 16)
        int dx, dy; // direction of increasing p and r
    } cases[] = {{false, false, 0, 0, 1, 1},
                 {true, false, 7, 0, -1, 1},
                 {false, true, 0, 7, 1, -1},
                 {true, true, 7, 7, -1, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "h " << c.h << " v " << c.v);
        renderer.putCharacter(8, 16, 700, levels, c.h, c.v);
        for (int r = 0; r < 8; ++r)
            for (int p = 0; p < 8; ++p) {
                const int value = kArrow[r][p] - '0';
                EXPECT_EQ(renderer.layer().at(8 + c.x0 + c.dx * p, 16 + c.y0 + c.dy * r),
                          levels[value])
                    << p << "," << r;
            }
    }
    // Nothing around the character was touched.
    EXPECT_EQ(renderer.layer().at(7, 16), 99);
    EXPECT_EQ(renderer.layer().at(16, 16), 99);
    EXPECT_EQ(renderer.layer().at(8, 15), 99);
    EXPECT_EQ(renderer.layer().at(8, 24), 99);
}

TEST_F(Renderer, OrCharacterCombinesAndKeepsIndexZeroPixels) {
    scene::setCharacter(1, kArrow);
    renderer.layer().pixels.fill(0x01);
    renderer.orCharacter(0, 0, 1, LevelTable{0, 0x10, 0x20, 0x40}, false, false);
    renderer.orCharacter(0, 0, 1, LevelTable{0, 0x80, 0x80, 0x80}, true, false);
    EXPECT_EQ(renderer.layer().at(0, 0), 0x11);        // index 1, nothing from the flip
    EXPECT_EQ(renderer.layer().at(1, 0), 0x21);        // index 2
    EXPECT_EQ(renderer.layer().at(2, 0), 0x41);        // index 3
    EXPECT_EQ(renderer.layer().at(7, 0), 0x81);        // flipped index 1
    EXPECT_EQ(renderer.layer().at(5, 0), 0x81);        // flipped index 3
    EXPECT_EQ(renderer.layer().at(3, 0), 0x01);        // index 0 in both
    EXPECT_EQ(renderer.layer().at(7, 7), 0x41 | 0x00); // index 3 unflipped, index 0 flipped
    EXPECT_EQ(renderer.layer().at(0, 7), 0x81);
}

struct EdgeCase {
    int x, y;
    bool drawn;
};

TEST_F(Renderer, CharactersPartlyOutsideTheLayerAreDroppedWhole) {
    scene::setSolidCharacter(3, 1);
    const EdgeCase cases[] = {{-1, 0, false},   {0, -1, false},  {504, 0, true},
                              {505, 0, false},  {0, 504, true},  {0, 505, false},
                              {504, 504, true}, {-8, -8, false}, {10000, 5, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        renderer.layer().pixels.fill(0);
        renderer.putCharacter(c.x, c.y, 3, LevelTable{0, 7, 7, 7}, false, false);
        int count = 0;
        for (uint8_t b : renderer.layer().pixels)
            count += b == 7;
        EXPECT_EQ(count, c.drawn ? 64 : 0);
    }
    renderer.layer().pixels.fill(0);
    renderer.orCharacter(504, 504, 3, LevelTable{0, 5, 5, 5}, false, false);
    EXPECT_EQ(renderer.layer().at(511, 511), 5);
    EXPECT_EQ(renderer.layer().pixels[511], 5); // the bottom row is stored first
}

// ---------------------------------------------------------------------------------------
// Object groups

// Object i sits at column 8 i of row 0 (i < 64) and draws level 1 there.
void placeObjects(int count) {
    scene::setSolidCharacter(1, 1);
    for (int i = 0; i < count; ++i)
        scene::setObject(i, static_cast<int16_t>(8 * i), 0, 1);
}

std::vector<int> drawnObjects(const LayerBitmap& layer, int count) {
    std::vector<int> drawn;
    for (int i = 0; i < count; ++i)
        if (layer.at(8 * i, 0)) drawn.push_back(i);
    return drawn;
}

struct GroupCase {
    const char* name;
    uint16_t spt[4];
    int group;
    std::vector<int> expected;
};

const GroupCase groupCases[] = {
    {"group 0 runs from its end down to 0", {5, 10, 20, 30}, 0, {0, 1, 2, 3, 4, 5}},
    {"group 1 shares the boundary object", {5, 10, 20, 30}, 1, {5, 6, 7, 8, 9, 10}},
    {"group 3", {5, 10, 20, 30}, 3, {20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30}},
    {"equal ends draw the one shared object", {5, 5, 20, 30}, 1, {5}},
    {"an end below the previous group's runs down to 0", {5, 3, 20, 30}, 1, {0, 1, 2, 3}},
    {"only bits 9-0 count", {0xFC05, 10, 20, 30}, 1, {5, 6, 7, 8, 9, 10}},
};

TEST_F(Renderer, ObjectGroupRanges) {
    placeObjects(40);
    for (const auto& c : groupCases) {
        SCOPED_TRACE(c.name);
        for (int g = 0; g < 4; ++g)
            vip.SPT[g] = c.spt[g];
        renderer.layer().pixels.fill(0xFF);
        renderer.drawObjectGroup(c.group);
        EXPECT_EQ(drawnObjects(renderer.layer(), 40), c.expected);
        EXPECT_EQ(renderer.layer().at(400, 300), 0); // the layer was cleared first
    }
}

TEST_F(Renderer, ObjectGroupSkipsObjectsWithoutLonAndReachesObject1023) {
    placeObjects(8);
    scene::setObject(3, 24, 0, 1, 0, false, false, /*lon=*/false);
    vip.SPT[0] = 7;
    renderer.drawObjectGroup(0);
    EXPECT_EQ(drawnObjects(renderer.layer(), 8), (std::vector<int>{0, 1, 2, 4, 5, 6, 7}));
    scene::setObject(1023, 100, 100, 1);
    vip.SPT[2] = 1000;
    vip.SPT[3] = 0x3FF;
    renderer.drawObjectGroup(3);
    EXPECT_NE(renderer.layer().at(100, 100), 0);
}

TEST_F(Renderer, ObjectsUseTheObjectPalettesAndOverlappingOnesCombineByOr) {
    scene::plainRegisters();
    vip.JPLT[2] = 0x00; // every index shade 0: byte 2 for objects
    scene::setSolidCharacter(9, 1);
    scene::setSolidCharacter(10, 2);
    scene::setObject(0, 0, 0, 9, 0);  // 0x40
    scene::setObject(1, 4, 4, 10, 0); // 0x80, overlaps the lower-right quarter
    scene::setObject(2, 100, 0, 9, 2);
    vip.SPT[0] = 2;
    renderer.drawObjectGroup(0);
    EXPECT_EQ(renderer.layer().at(0, 0), 0x40);
    EXPECT_EQ(renderer.layer().at(5, 5), 0xC0);
    EXPECT_EQ(renderer.layer().at(10, 10), 0x80);
    EXPECT_EQ(renderer.layer().at(100, 0), 2);
}

// ---------------------------------------------------------------------------------------
// The world loop

TEST_F(Renderer, EndInWorld31LeavesOnlyTheOverlay) {
    scene::setEnd(31);
    scene::setWorld(30, {});
    output.copies.clear();
    renderer.drawWorlds();
    EXPECT_EQ(output.uploads, 1);
    ASSERT_EQ(output.copies.size(), 1u);
    EXPECT_EQ(output.copies[0].destination, kScreen);
    EXPECT_EQ(output.copies[0].source, kScreen);
}

TEST_F(Renderer, WorldsWithoutLonAreSkippedAndEndStopsEvenWithoutLon) {
    scene::setWorld(31, {.GX = 1});
    store16(scene::vram() + worldAt(30).value(), 0x0000); // neither END nor LON
    scene::setWorld(29, {.GX = 2});
    scene::setWorld(28, {.lon = false, .end = true});
    scene::setWorld(27, {.GX = 3});
    const auto copies = worldCopies();
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[0].destination.left, 1);
    EXPECT_EQ(copies[1].destination.left, 2);
}

TEST_F(Renderer, ObjectWorldsTakeGroupsThreeDownToZeroThenZeroAgain) {
    placeObjects(4);
    for (int g = 0; g < 4; ++g)
        vip.SPT[g] = static_cast<uint16_t>(g);
    std::vector<std::vector<int>> groups;
    output.onUpload = [&](const LayerBitmap& layer) { groups.push_back(drawnObjects(layer, 4)); };
    for (int w = 31; w >= 26; --w)
        scene::setWorld(w, {.mode = WorldMode::Obj});
    scene::setWorld(29, {.lon = false, .mode = WorldMode::Obj}); // uses up no group
    scene::setEnd(25);
    renderer.drawWorlds();
    ASSERT_EQ(groups.size(), 6u); // five object worlds and the overlay
    EXPECT_EQ(groups[0], (std::vector<int>{2, 3}));
    EXPECT_EQ(groups[1], (std::vector<int>{1, 2}));
    EXPECT_EQ(groups[2], (std::vector<int>{0, 1}));
    EXPECT_EQ(groups[3], (std::vector<int>{0}));
    EXPECT_EQ(groups[4], (std::vector<int>{0}));
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(output.copies[i].destination, kScreen);
        EXPECT_EQ(output.copies[i].source, kScreen);
    }
    // The counter starts at 3 again with every frame.
    groups.clear();
    renderer.drawWorlds();
    EXPECT_EQ(groups[0], (std::vector<int>{2, 3}));
}

struct WorldCase {
    const char* name;
    scene::World world;
    std::vector<std::pair<Rect, Rect>> copies; // destination, source
};

const WorldCase worldCases[] = {
    {"Normal inside the screen",
     {.GX = 10, .GY = 20, .MX = 30, .MY = 40, .W = 99, .H = 49},
     {{{10, 20, 110, 70}, {30, 40, 130, 90}}}},
    {"Normal at GX -10 keeps map columns MX + 10 to MX + 99",
     {.GX = -10, .GY = 0, .MX = 7, .MY = 0, .W = 99, .H = 9},
     {{{0, 0, 90, 10}, {17, 0, 107, 10}}}},
    {"MX 513 samples from column 1",
     {.MX = 513, .W = 9, .H = 9},
     {{{0, 0, 10, 10}, {1, 0, 11, 10}}}},
    {"MY 1000 folds to 488", {.MY = 1000, .W = 9, .H = 9}, {{{0, 0, 10, 10}, {0, 488, 10, 498}}}},
    {"MX 512 reaches outside the layer", {.MX = 512, .W = 9, .H = 9}, {}},
    {"MX 200 with W 383 reaches 584", {.MX = 200, .W = 383, .H = 9}, {}},
    {"negative MX is outside the layer", {.MX = -1, .W = 9, .H = 9}, {}},
    {"window wholly off screen", {.GX = 400, .W = 9, .H = 9}, {}},
    {"map base 14 draws nothing", {.mapBase = 14, .W = 9, .H = 9}, {}},
    {"map base 15 draws nothing", {.mode = WorldMode::Affin, .mapBase = 15, .W = 9, .H = 9}, {}},
    {"Affin copies the map's corner, ignoring MX and MY",
     {.mode = WorldMode::Affin, .GX = 50, .GY = 60, .MX = 100, .MY = 100, .W = 19, .H = 9},
     {{{50, 60, 70, 70}, {0, 0, 20, 10}}}},
    {"Affin cut at the left",
     {.mode = WorldMode::Affin, .GX = -5, .W = 19, .H = 9},
     {{{0, 0, 15, 10}, {5, 0, 20, 10}}}},
    {"HBias with H 0 copies one line W wide",
     {.mode = WorldMode::HBias, .GX = 3, .GY = 4, .MX = 5, .MY = 6, .W = 20, .H = 0},
     {{{3, 4, 23, 5}, {5, 6, 25, 7}}}},
    {"HBias with W 0 copies nothing", {.mode = WorldMode::HBias, .W = 0, .H = 0}, {}},
};

TEST_F(Renderer, WorldModeRectangles) {
    for (const auto& c : worldCases) {
        SCOPED_TRACE(c.name);
        scene::setWorld(31, c.world);
        scene::setEnd(30);
        const auto copies = worldCopies();
        ASSERT_EQ(copies.size(), c.copies.size());
        for (size_t i = 0; i < copies.size(); ++i) {
            EXPECT_EQ(copies[i].destination, c.copies[i].first);
            EXPECT_EQ(copies[i].source, c.copies[i].second);
        }
    }
}

TEST_F(Renderer, HBiasShiftsEachLineByItsTableEntry) {
    scene::setWorld(31, {.mode = WorldMode::HBias,
                         .GX = 100,
                         .GY = 10,
                         .MX = 8,
                         .MY = 16,
                         .W = 50,
                         .H = 2,
                         .PARAM_BASE = 0x1000});
    scene::setEnd(30);
    scene::setHBias(0x1000, 0, 5);
    scene::setHBias(0x1000, 1, -7);
    scene::setHBias(0x1000, 2, 200); // shifted 100 pixels past the left edge: cut
    // The second halfword of each entry is never read.
    store16(scene::vram() + 0x20000 + 2 * 0x1000 + 2, 0x7777);
    const auto copies = worldCopies();
    // Line 2 lies wholly left of the screen: its clipped source is empty, nothing copied.
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[0].destination, (Rect{95, 10, 145, 11}));
    EXPECT_EQ(copies[0].source, (Rect{8, 16, 58, 17}));
    EXPECT_EQ(copies[1].destination, (Rect{107, 11, 157, 12}));
    EXPECT_EQ(copies[1].source, (Rect{8, 17, 58, 18}));
    // Every line of the world comes from one upload.
    EXPECT_EQ(copies[0].upload, copies[1].upload);
}

TEST_F(Renderer, HBiasTableMustLieInsideVideoMemory) {
    // 0x20000 + 2 PARAM_BASE + 4 H + 2 may reach 0x40000 exactly, not beyond.
    const uint16_t paramBase = 0xFFF0; // table at 0x3FFE0: room for lines 0-7
    scene::setWorld(31, {.mode = WorldMode::HBias, .W = 10, .H = 7, .PARAM_BASE = paramBase});
    scene::setEnd(30);
    for (uint32_t k = 0; k < 8; ++k)
        scene::setHBias(paramBase, k, static_cast<int16_t>(-k));
    auto copies = worldCopies();
    ASSERT_EQ(copies.size(), 8u);
    EXPECT_EQ(copies[7].destination.left, 7);
    const int uploadsBefore = output.uploads;
    scene::setWorld(31, {.mode = WorldMode::HBias, .W = 10, .H = 8, .PARAM_BASE = paramBase});
    copies = worldCopies();
    EXPECT_TRUE(copies.empty());
    EXPECT_EQ(output.uploads, uploadsBefore + 1); // the overlay only: the world drew nothing
    scene::setWorld(31, {.mode = WorldMode::HBias, .W = 10, .H = 0xFFFF, .PARAM_BASE = 0xFFFF});
    EXPECT_TRUE(worldCopies().empty());
}

TEST_F(Renderer, FailedUploadsSkipTheWorldCopiesButNotTheBackground) {
    scene::setWorld(31, {});
    scene::setWorld(30, {.mode = WorldMode::Obj});
    output.failUploads = true;
    ASSERT_TRUE(renderer.renderFrame());
    ASSERT_EQ(output.copies.size(), 1u);
    EXPECT_EQ(output.copies[0].destination, kScreen);
    EXPECT_EQ(output.frames, 1);
}

TEST_F(Renderer, RenderFrameOrderAndTheFrameInProgressFlag) {
    scene::setWorld(31, {});
    scene::setEnd(30);
    int nested = -1;
    output.onPresent = [&] { nested = renderer.renderFrame() ? 1 : 0; };
    ASSERT_TRUE(renderer.renderFrame());
    EXPECT_EQ(nested, 0); // a call while a frame is in progress returns at once
    EXPECT_EQ(output.frames, 1);
    EXPECT_EQ(output.clears, 1);
    // Background, world, overlay; each after its own upload.
    ASSERT_EQ(output.copies.size(), 3u);
    EXPECT_EQ(output.copies[0].upload, 1);
    EXPECT_EQ(output.copies[1].upload, 2);
    EXPECT_EQ(output.copies[2].upload, 3);
    // The flag is shared by every renderer.
    RecordingOutput other;
    LayerRenderer second(other, frameInProgress);
    second.setSource(&scene::state());
    output.onPresent = [&] { nested = second.renderFrame() ? 1 : 0; };
    ASSERT_TRUE(renderer.renderFrame());
    EXPECT_EQ(nested, 0);
    EXPECT_EQ(other.frames, 0);
    output.onPresent = nullptr;
    EXPECT_TRUE(second.renderFrame());
    EXPECT_EQ(other.frames, 1);
}

TEST_F(Renderer, BackgroundSegmentFillsTheWholeLayer) {
    scene::plainRegisters();
    vip.GPLT[1] = 0x00;
    scene::setSolidCharacter(5, 3);
    scene::setCharacter(6, kArrow);
    scene::fillMap(13, scene::mapEntry(5));
    scene::setMapEntry(13, 63, 63, scene::mapEntry(6, 0, true, true));
    scene::setMapEntry(13, 1, 0, scene::mapEntry(5, 1));
    renderer.layer().pixels.fill(0x55);
    ASSERT_TRUE(renderer.drawBgMapSegment(13));
    EXPECT_EQ(renderer.layer().at(0, 0), 0xC0);
    EXPECT_EQ(renderer.layer().at(8, 0), 1);        // palette 1: every index shade 0
    EXPECT_EQ(renderer.layer().at(511, 511), 0x40); // flipped arrow's first pixel
    EXPECT_EQ(renderer.layer().at(504, 504), 0xC0);
    EXPECT_EQ(renderer.layer().at(505, 504), 0); // index 0 stores transparent
    EXPECT_FALSE(renderer.drawBgMapSegment(14));
    EXPECT_EQ(renderer.layer().at(0, 0), 0xC0); // untouched
}

} // namespace
