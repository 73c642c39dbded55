// How long the drawing process takes, against the figures measured on the console (the
// "VIP timing information" page), and what a drawing that overruns its frame does.
#include <numeric>

#include "core/video_memory.h"
#include "core/vip_timing.h"
#include "core/vip_unit.h"
#include "cpu_harness.h"

namespace cpu_test {
namespace {

class DrawingTime : public CpuTest {
  protected:
    void SetUp() override {
        CpuTest::SetUp();
        load("start: br start\n");
        std::fill_n(console.videoMemory, kVideoMemorySize, uint8_t{0});
        endAt(31);
    }
    // World n marked END: the drawing stops there.
    void endAt(uint32_t n) { worldWord(n, 0, 0x0040); }
    void worldWord(uint32_t n, uint32_t field, uint16_t value) {
        store16(console.videoMemory + kWorldTable + 32 * n + 2 * field, value);
    }
    // World n over the whole screen: LON and RON, the mode given, 384 x 224.
    void fullScreen(uint32_t n, unsigned mode) {
        worldWord(n, 0, static_cast<uint16_t>(0xC000 | mode << 12));
        worldWord(n, 7, 383);
        worldWord(n, 8, 223);
    }
    uint32_t drawing() const {
        const auto blocks = drawingCycles(console.videoMemory, vip);
        return std::accumulate(blocks.begin(), blocks.end(), 0u);
    }
    uint16_t xpstts() { return readVideoRegister(0x5F840); }
};

// The page's own figures: the blank image, a dummy world, the pixels of a full-screen affine
// world, and one object aligned to a block, across two, or off the screen.
TEST_F(DrawingTime, ScenesTakeTheMeasuredClocks) {
    EXPECT_EQ(drawing(), 54'996u); // every world END: 54,688 and 308 to find the END
    worldWord(31, 0, 0);
    endAt(30);
    const uint32_t oneDummy = drawing();
    EXPECT_EQ(oneDummy - 54'996u, 561u);

    // One object world of group 3, holding one object.
    worldWord(31, 0, 0x3000);
    vip.SPT[2] = 0;
    vip.SPT[3] = 1;
    const uint32_t objectAt = kObjectTable + 8;
    const struct {
        uint16_t jy;
        uint32_t cost;
        const char* what;
    } objects[] = {{16, 86, "aligned to a block"},
                   {20, 133, "across two blocks"},
                   {224, 28, "below the screen"}};
    store16(console.videoMemory + objectAt + 4, 224);
    const uint32_t emptyGroup = drawing() - 28; // the object off the screen costs 28
    for (const auto& o : objects) {
        store16(console.videoMemory + objectAt + 4, o.jy);
        EXPECT_EQ(drawing() - emptyGroup, o.cost) << o.what;
    }

    // A full-screen affine world: 344,064 clocks of pixels alone, more than a frame in all.
    fullScreen(31, 2);
    const uint32_t affine = drawing();
    EXPECT_GT(affine, 54'996u + 908u + 344'064u + 224u * 80u);
    EXPECT_LT(affine, 54'996u + 908u + 344'064u + 224u * 80u + 28u * 14u + 1u);
    EXPECT_GT(affine, kCyclesPerFrame);
    // A normal world of the same size costs a fraction of it: tiles, not pixels.
    fullScreen(31, 0);
    EXPECT_LT(drawing(), 100'000u);
    EXPECT_GT(drawing(), 54'996u + 880u + 28u * 91u);
}

// A drawing still running when the next game frame begins: GAMESTART, then TIMEERR with
// OVERTIME; the shown pair stays and the drawing goes on to its XPEND; the game frame after
// that shows it and starts the next drawing.
TEST_F(DrawingTime, AnOverrunRaisesTimeerrAndTheDrawingGoesOn) {
    fullScreen(31, 2);
    endAt(30);
    writeVideoRegister(0x5F842, 2); // XPEN
    beginDisplayFrame();
    const uint16_t first = xpstts();
    ASSERT_TRUE(first & (kXpXPBSY0 | kXpXPBSY1));
    runClocks(kCyclesPerFrame);
    EXPECT_EQ(vip.INTPND & kIntXPEND, 0);
    writeVideoRegister(0x5F804, 0xFFFF); // INTCLR
    beginDisplayFrame();
    EXPECT_EQ(vip.INTPND & (kIntGAMESTART | kIntTIMEERR), kIntGAMESTART | kIntTIMEERR);
    EXPECT_EQ(xpstts() & kXpOVERTIME, kXpOVERTIME);
    EXPECT_EQ(xpstts() & (kXpXPBSY0 | kXpXPBSY1), first & (kXpXPBSY0 | kXpXPBSY1));
    runClocks(30'000);
    EXPECT_EQ(vip.INTPND & kIntXPEND, kIntXPEND);
    EXPECT_EQ(xpstts() & (kXpXPBSY0 | kXpXPBSY1), 0);
    runClocks(kCyclesPerFrame - 30'000);
    beginDisplayFrame(); // the next drawing, into the other pair
    EXPECT_EQ(xpstts() & kXpOVERTIME, 0);
    EXPECT_NE(xpstts() & (kXpXPBSY0 | kXpXPBSY1), first & (kXpXPBSY0 | kXpXPBSY1));
}

// A state taken between two frames while a drawing runs over the frame's end goes on with
// it: the drawing ends at the same clock.
TEST_F(DrawingTime, ADrawingOverTheFramesEndIsInTheState) {
    fullScreen(31, 2);
    endAt(30);
    writeVideoRegister(0x5F842, 2);
    writeVideoRegister(0x5F822, 0x0302);
    runFrames(0); // one frame: the drawing began at its start and is not done
    ASSERT_TRUE(xpstts() & (kXpXPBSY0 | kXpXPBSY1));
    const std::vector<uint8_t> state = core.saveState();
    auto nextFrame = [&] {
        writeVideoRegister(0x5F804, 0xFFFF);
        core.runFrame();
        return std::make_pair(vip.INTPND, xpstts());
    };
    const auto straight = nextFrame();
    EXPECT_EQ(straight.first & kIntXPEND, kIntXPEND);
    std::string error;
    ASSERT_TRUE(core.loadState(state, error)) << error;
    EXPECT_EQ(nextFrame(), straight);
}

} // namespace
} // namespace cpu_test
