// The video unit's processes on the console's clock: each interrupt at its point of the
// display frame, game frames every FRMCYC + 1 display frames, the drawing's blocks with
// SBCOUNT and SBHIT, the frame buffer pairs changing places, requests held until cleared.
#include <vector>

#include "core/cycles.h"
#include "core/picture.h"
#include "core/vip_drawing.h"
#include "core/vip_unit.h"
#include "cpu_harness.h"
#include "host/runner/emulation.h"

namespace cpu_test {
namespace {

// The video interrupt logs INTPND, the timer's count (20 us steps: 400 clocks), XPSTTS,
// DPSTTS and CTA, 16 bytes an entry from 0x05000100, then clears what it saw.
const char* const kTimelineProgram = R"(
LOG     = 0x05000100
start:  movw 0x02000000, r10
        movea 0xFF, r0, r11
        st.b r11, 0x18[r10]           ; TLR
        st.b r11, 0x1C[r10]           ; THR
        movea 0x11, r0, r11
        st.b r11, 0x20[r10]           ; TCR: counting in 20 us steps
        movw LOG, r20
        movw 0x0005F800, r25
        movea FRMCYC_VALUE, r0, r11
        st.h r11, 0x2E[r25]           ; FRMCYC
        movea 0x0302, r0, r11
        st.h r11, 0x22[r25]           ; DPCTRL: DISP, RE, SYNCE
        movea XPCTRL_VALUE, r0, r11
        st.h r11, 0x42[r25]           ; XPCTRL: XPEN and SBCMP
        movea -1, r0, r11
        st.h r11, 0x04[r25]           ; INTCLR: everything raised so far
        movea 0xE01E, r0, r11
        st.h r11, 0x02[r25]           ; INTENB: all but SCANERR
loop:   br loop

video:  ld.h 0x00[r25], r24
        in.b 0x18[r10], r22
        in.b 0x1C[r10], r23
        shl 8, r23
        or r23, r22
        st.h r24, 0[r20]
        st.h r22, 2[r20]
        ld.h 0x40[r25], r23
        st.h r23, 4[r20]
        ld.h 0x20[r25], r23
        st.h r23, 6[r20]
        ld.h 0x30[r25], r23
        st.h r23, 8[r20]
        addi 16, r20, r20
        st.h r24, 0x04[r25]
        reti

        .org 0xFFFFFE40
        movw video, r1
        jmp [r1]
)";

struct Entry {
    uint16_t pending, timer, XPSTTS, DPSTTS, CTA;
};

class VideoTimeline : public CpuTest {
  protected:
    std::vector<Entry> run(int frmcyc, int sbcmp, int frames) {
        std::string source = kTimelineProgram;
        source.replace(source.find("FRMCYC_VALUE"), 12, std::to_string(frmcyc));
        source.replace(source.find("XPCTRL_VALUE"), 12, std::to_string(2 | sbcmp << 8));
        load(source);
        runFrames(static_cast<uint32_t>(frames));
        std::vector<Entry> log;
        for (uint32_t at = 0x05000100;; at += 16) {
            const Entry e{readHalfword(at), readHalfword(at + 2), readHalfword(at + 4),
                          readHalfword(at + 6), readHalfword(at + 8)};
            if (!e.pending) break;
            log.push_back(e);
        }
        return log;
    }
};

// Video memory is clear: 32 dummy worlds, which the console draws in 54,688 + 32 x 561
// clocks (the published measurements), spread evenly over the 28 blocks.
constexpr uint32_t kBlankDrawing = 54'688 + 32 * 561;
constexpr uint32_t kBlankBlock = kBlankDrawing / kDrawBlocks;

// Clocks from a display frame's start, in timer steps of 400.
constexpr int steps(uint32_t clocks) {
    return static_cast<int>(clocks / 400);
}

TEST_F(VideoTimeline, EachInterruptAtItsPointOfEveryFrame) {
    for (int frmcyc : {0, 1}) {
        SCOPED_TRACE(frmcyc);
        const int sbcmp = 5;
        const std::vector<Entry> log = run(frmcyc, sbcmp, 9);
        // From the second display frame on (the first began before INTENB was written):
        // FRAMESTART (with GAMESTART in a game frame), then in a game frame SBHIT and
        // XPEND, then LFBEND and RFBEND.
        size_t i = 0;
        while (i < log.size() && !(log[i].pending & kIntFRAMESTART))
            ++i;
        ASSERT_LT(i, log.size());
        int frames = 0, gameFrames = 0;
        int lastPair = -1;
        // Which of the display frames is a game frame depends on where the count stood.
        const int firstGame = log[i].pending & kIntGAMESTART ? 0 : 1;
        while (i < log.size()) {
            const Entry& start = log[i++];
            ASSERT_TRUE(start.pending & kIntFRAMESTART) << "entry " << i - 1;
            const bool game = start.pending & kIntGAMESTART;
            EXPECT_EQ(start.pending & ~(kIntFRAMESTART | kIntGAMESTART), 0);
            EXPECT_EQ(game, (frames + firstGame) % (frmcyc + 1) == 0) << "frame " << frames;
            // The timer counts down: a point t clocks into the frame reads t / 400 less.
            auto at = [&](const Entry& e) { return (start.timer - e.timer) & 0xFFFF; };
            std::vector<std::pair<uint16_t, int>> expected;
            if (game) {
                expected.push_back({kIntSBHIT, steps((sbcmp + 1) * kBlankBlock)});
                expected.push_back({kIntXPEND, steps(kBlankDrawing)});
            }
            expected.push_back({kIntLFBEND, steps(kLeftDisplayEnd)});
            expected.push_back({kIntRFBEND, steps(kRightDisplayEnd)});
            for (const auto& [bit, when] : expected) {
                if (i == log.size()) break; // the run ended inside this frame
                const Entry& e = log[i++];
                EXPECT_EQ(e.pending, bit) << "frame " << frames;
                EXPECT_NEAR(at(e), when, 1) << "frame " << frames << " bit " << bit;
                if (bit == kIntSBHIT) {
                    // Drawing the next block; the one SBCMP names is done.
                    EXPECT_EQ(e.XPSTTS >> 8 & 0x1F, sbcmp + 1);
                    EXPECT_TRUE(e.XPSTTS & kXpSBOUT);
                    const int pair = e.XPSTTS & kXpXPBSY0 ? 0 : 1;
                    EXPECT_EQ(e.XPSTTS & (kXpXPBSY0 | kXpXPBSY1), pair ? kXpXPBSY1 : kXpXPBSY0);
                    // Game frames draw into the two pairs in turn.
                    if (lastPair >= 0) {
                        EXPECT_NE(pair, lastPair);
                    }
                    lastPair = pair;
                    ++gameFrames;
                }
                if (bit == kIntXPEND) {
                    EXPECT_EQ(e.XPSTTS & (kXpXPBSY0 | kXpXPBSY1 | kXpOVERTIME), 0);
                    EXPECT_EQ(e.XPSTTS & kXpXPEN, kXpXPEN);
                }
                // FCLK is high for the first half of the frame; the display's own bits
                // echo DPCTRL, and the mirrors are always ready.
                // XPEND comes while the left eye's frame buffer of the other pair shows.
                const uint16_t fclk = bit == kIntRFBEND ? 0 : kDpFCLK;
                const uint16_t busy = bit != kIntXPEND ? 0 : lastPair ? kDpL0BSY : kDpL1BSY;
                EXPECT_EQ(e.DPSTTS, fclk | busy | kDpSCANRDY | kDpDISP | kDpRE | kDpSYNCE)
                    << "bit " << bit;
                // CTA: each eye's column-table entry, 255 before its image and 160 after;
                // XPEND comes during the left image (96 entries from 255 down).
                const uint32_t xpendInto = (kBlankDrawing - kLeftDisplayStart) * 96 /
                                           (kLeftDisplayEnd - kLeftDisplayStart);
                const uint16_t cta = bit == kIntSBHIT    ? 0xFFFF
                                     : bit == kIntXPEND  ? 0xFF00 | (255 - xpendInto)
                                     : bit == kIntLFBEND ? 0xFFA0
                                                         : 0xA0A0;
                EXPECT_EQ(e.CTA, cta) << "bit " << bit;
            }
            ++frames;
        }
        EXPECT_GE(frames, 7);
        EXPECT_GE(gameFrames, frmcyc ? 3 : 6);
    }
}

// The display shows a pair while the drawing process fills the other; both eyes' buffers of
// the displayed pair are the ones the display reads, and DPSTTS names it while it shows.
TEST_F(VideoTimeline, TheDisplayShowsThePairDrawnInTheLastGameFrame) {
    load(R"(
start:  movw 0x0005F800, r25
        movea 0x0302, r0, r11
        st.h r11, 0x22[r25]           ; DPCTRL
        mov 2, r11
        st.h r11, 0x42[r25]           ; XPCTRL: XPEN
        mov 3, r11
        st.h r11, 0x70[r25]           ; BKCOL 3: every drawn block is shade 3
loop:   br loop
)");
    runFrames(3);
    const VideoUnit& u = console.video;
    const uint8_t shown = u.displayPair;
    EXPECT_EQ(u.drawPair(), 1u - shown);
    auto lit = [&](uint32_t at) { return readHalfword(at + 64 * 100 + 2 * 10); };
    EXPECT_EQ(lit(kLeftFrameBufferAt[shown]), 0xFFFF);
    EXPECT_EQ(lit(kLeftFrameBufferAt[1 - shown]), 0xFFFF); // drawn this frame, shown next
    korrin::Picture picture;
    takePicture(console, picture);
    EXPECT_TRUE(std::equal(picture.frameBuffers[0].begin(), picture.frameBuffers[0].end(),
                           console.videoMemory + kLeftFrameBufferAt[shown]));
    EXPECT_TRUE(picture.displayOn);
    // The display off: DISP cleared, the picture is black.
    writeHalfword(0x5F822, 0x0300);
    takePicture(console, picture);
    EXPECT_FALSE(picture.displayOn);
}

// A request raised while INTENB masks it waits in INTPND and is taken as soon as INTENB
// lets it through; INTCLR alone lowers it.
// SBCMP is taken as a drawing begins: a program that moves it in its SBHIT handler gets no
// second SBHIT from the same drawing.
TEST_F(VideoTimeline, OneSbhitPerDrawingWhateverSbcmpBecomes) {
    load("start: br start\n");
    writeVideoRegister(0x5F842, 2 | 2 << 8); // XPEN, SBCMP 2
    beginDisplayFrame();                     // a game frame: the drawing starts
    runClocks(3 * kBlankBlock + 10);         // blocks 0-2 drawn
    EXPECT_EQ(vip.INTPND & kIntSBHIT, kIntSBHIT);
    EXPECT_EQ(readVideoRegister(0x5F840) & 0x1F00, 3 << 8); // SBCOUNT: drawing block 3
    writeVideoRegister(0x5F804, kIntSBHIT);                 // INTCLR
    writeVideoRegister(0x5F842, 2 | 5 << 8);                // SBCMP 5, a block still to come
    runClocks(kBlankDrawing);
    EXPECT_EQ(vip.INTPND & kIntXPEND, kIntXPEND);
    EXPECT_EQ(vip.INTPND & kIntSBHIT, 0);
}

TEST_F(VideoTimeline, AMaskedRequestIsTakenWhenUnmasked) {
    load(R"(
start:  movw 0x0005F800, r25
loop:   br loop
video:  add 1, r21
        ld.h 0x00[r25], r24
        st.h r24, 0x04[r25]
        reti
        .org 0xFFFFFE40
        movw video, r1
        jmp [r1]
)");
    cpu.r[21] = 0;
    stepInstructions(2);
    vip.INTPND = kIntXPEND | kIntLFBEND;
    stepInstructions(20);
    EXPECT_EQ(cpu.r[21], 0u);
    EXPECT_EQ(vip.INTPND, kIntXPEND | kIntLFBEND);
    writeHalfword(0x5F802, kIntLFBEND);
    stepInstructions(1); // taken before the next instruction: the vector's first one
    EXPECT_EQ(cpu.sr[ECR] & 0xFFFF, 0xFE40u);
    EXPECT_EQ(cpu.PC, 0xFFFFFE44u);
    stepInstructions(20);
    EXPECT_EQ(cpu.r[21], 1u);
    EXPECT_EQ(vip.INTPND, 0); // the handler cleared both
}

// XPRST stops the drawing and lowers its requests; DPRST lowers the display's.
TEST_F(VideoTimeline, ResetBitsLowerTheirProcessRequests) {
    vip.INTPND = 0xFFFF;
    console.video.drawing = true;
    writeHalfword(0x5F842, kXpXPRST | kXpXPEN);
    EXPECT_FALSE(console.video.drawing);
    EXPECT_EQ(vip.INTPND, 0xFFFF & ~(kIntXPEND | kIntSBHIT | kIntTIMEERR));
    writeHalfword(0x5F822, kDpDPRST | kDpDISP);
    EXPECT_EQ(vip.INTPND, 0xFFFF & ~(kIntXPEND | kIntSBHIT | kIntTIMEERR | kIntSCANERR |
                                     kIntLFBEND | kIntRFBEND | kIntGAMESTART | kIntFRAMESTART));
}

} // namespace
} // namespace cpu_test
