#include "core/vip_unit.h"

#include <algorithm>

#include "core/console.h"
#include "core/interrupts.h"
#include "core/vip_drawing.h"
#include "core/vip_timing.h"

namespace {

void raise(Console& c, uint16_t bits) {
    c.vip.INTPND |= bits;
    interruptCheck(c);
}

DrawSettings drawSettings(const Console& c) {
    return {c.options.ignorePalettes, c.options.plainLeftEye};
}

uint32_t phaseEnd(DisplayPhase phase) {
    switch (phase) {
    case DisplayPhase::BeforeLeft: return kLeftDisplayStart;
    case DisplayPhase::Left: return kLeftDisplayEnd;
    case DisplayPhase::AfterLeft: return kFclkFall;
    case DisplayPhase::BeforeRight: return kRightDisplayStart;
    case DisplayPhase::Right: return kRightDisplayEnd;
    case DisplayPhase::Done: break;
    }
    return 0;
}

// The clock of the display's next point in this frame.
uint64_t nextDisplayPoint(const VideoUnit& u) {
    return u.phase == DisplayPhase::Done ? kNever : u.frameStart + phaseEnd(u.phase);
}

void reschedule(Console& c) {
    c.clock.schedule(c.videoEvent, std::min(nextDisplayPoint(c.video), c.video.blockEnd));
}

// A game frame begins: the pair drawn last is shown from now on and the drawing process
// starts on the other, unless it is still busy with the last one (then both stay).
void beginGameFrame(Console& c, uint64_t start) {
    VideoUnit& u = c.video;
    raise(c, kIntGAMESTART);
    if (u.drawing) {
        u.overtime = true;
        raise(c, kIntTIMEERR);
        return;
    }
    u.overtime = false;
    u.displayPair = static_cast<uint8_t>(u.drawPair());
    if (c.vip.XPCTRL & kXpXPEN) {
        u.drawing = true;
        u.block = 0;
        u.sbout = false;
        u.sbcmp = static_cast<uint8_t>((c.vip.XPCTRL >> 8) & 0x1F);
        u.blockCycles = drawingCycles(c.videoMemory, c.vip);
        u.blockEnd = start + u.blockCycles[0];
    }
}

void finishBlock(Console& c) {
    VideoUnit& u = c.video;
    drawBlock(c.videoMemory, c.vip, u.drawPair(), u.block, drawSettings(c));
    // SBHIT once a drawing, at the block SBCMP named when it began.
    u.sbout = u.block == u.sbcmp;
    if (u.sbout) raise(c, kIntSBHIT);
    if (u.block + 1 < kDrawBlocks) {
        ++u.block;
        u.blockEnd += u.blockCycles[u.block];
        return;
    }
    u.drawing = false;
    u.blockEnd = kNever;
    raise(c, kIntXPEND);
}

void endPhase(Console& c) {
    VideoUnit& u = c.video;
    const bool displaying = c.vip.DPCTRL & kDpDISP;
    switch (u.phase) {
    case DisplayPhase::BeforeLeft: u.phase = DisplayPhase::Left; break;
    case DisplayPhase::Left:
        u.phase = DisplayPhase::AfterLeft;
        if (displaying) raise(c, kIntLFBEND);
        break;
    case DisplayPhase::AfterLeft: u.phase = DisplayPhase::BeforeRight; break;
    case DisplayPhase::BeforeRight: u.phase = DisplayPhase::Right; break;
    case DisplayPhase::Right:
        u.phase = DisplayPhase::Done;
        if (displaying) raise(c, kIntRFBEND);
        break;
    case DisplayPhase::Done: break;
    }
}

} // namespace

void vipViewChanged(Console& c) {
    // A drawing under way takes the change from its next block on.
    if (c.video.drawing) return;
    drawFrameBuffers(c.videoMemory, c.vip, c.video.drawPair(), drawSettings(c));
}

void vipReset(Console& c) {
    c.video = VideoUnit{};
    c.clock.schedule(c.videoEvent, kNever);
}

void vipBeginFrame(Console& c, uint64_t frameStart) {
    VideoUnit& u = c.video;
    u.frameStart = frameStart;
    u.phase = DisplayPhase::BeforeLeft;
    raise(c, kIntFRAMESTART);
    if (++u.gameFrameCount > (c.vip.FRMCYC & 0xF)) {
        u.gameFrameCount = 0;
        beginGameFrame(c, frameStart);
    }
    reschedule(c);
}

void vipEvent(Console& c) {
    VideoUnit& u = c.video;
    const uint64_t now = c.clock.cycles;
    // In time order: a block may end before, or at, a point of the display.
    for (;;) {
        const uint64_t next = std::min(nextDisplayPoint(u), u.blockEnd);
        if (next > now) break;
        if (u.blockEnd == next)
            finishBlock(c);
        else
            endPhase(c);
    }
    reschedule(c);
}

uint16_t vipDPSTTS(const Console& c) {
    const VideoUnit& u = c.video;
    uint16_t v = (c.vip.DPCTRL & (kDpDISP | kDpRE | kDpSYNCE | kDpLOCK)) | kDpSCANRDY;
    if (u.phase == DisplayPhase::BeforeLeft || u.phase == DisplayPhase::Left ||
        u.phase == DisplayPhase::AfterLeft)
        v |= kDpFCLK;
    if (c.vip.DPCTRL & kDpDISP) {
        if (u.phase == DisplayPhase::Left) v |= u.displayPair ? kDpL1BSY : kDpL0BSY;
        if (u.phase == DisplayPhase::Right) v |= u.displayPair ? kDpR1BSY : kDpR0BSY;
    }
    return v;
}

uint16_t vipXPSTTS(const Console& c) {
    const VideoUnit& u = c.video;
    uint16_t v = static_cast<uint16_t>((c.vip.XPCTRL & kXpXPEN) | u.block << 8);
    if (u.drawing) v |= u.drawPair() ? kXpXPBSY1 : kXpXPBSY0;
    if (u.overtime) v |= kXpOVERTIME;
    if (u.sbout) v |= kXpSBOUT;
    return v;
}

uint16_t vipCTA(const Console& c) {
    const VideoUnit& u = c.video;
    const uint64_t now = c.clock.cycles;
    // The display reads an entry for every four columns, from the table's end down.
    auto entry = [&](DisplayPhase showing, uint32_t start, uint32_t end) -> uint16_t {
        if (u.phase < showing) return 255;
        if (u.phase > showing) return 160;
        const uint64_t at = u.frameStart + start;
        const uint64_t into = now > at ? std::min<uint64_t>(now - at, end - start - 1) : 0;
        return static_cast<uint16_t>(255 - into * 96 / (end - start));
    };
    return static_cast<uint16_t>(entry(DisplayPhase::Left, kLeftDisplayStart, kLeftDisplayEnd) |
                                 entry(DisplayPhase::Right, kRightDisplayStart, kRightDisplayEnd)
                                     << 8);
}

void vipWriteDPCTRL(Console& c, uint16_t value) {
    c.vip.DPCTRL = value;
    if (value & kDpDPRST)
        c.vip.INTPND &= static_cast<uint16_t>(~(kIntSCANERR | kIntLFBEND | kIntRFBEND |
                                                kIntGAMESTART | kIntFRAMESTART | kIntTIMEERR));
}

void vipWriteXPCTRL(Console& c, uint16_t value) {
    c.vip.XPCTRL = value;
    if (!(value & kXpXPRST)) return;
    VideoUnit& u = c.video;
    u.drawing = false;
    u.blockEnd = kNever;
    u.overtime = false;
    u.sbout = false;
    c.vip.INTPND &= static_cast<uint16_t>(~(kIntXPEND | kIntSBHIT | kIntTIMEERR));
    reschedule(c);
}

bool vipDisplayOn(const Console& c) {
    return (c.vip.DPCTRL & (kDpDISP | kDpSYNCE)) == (kDpDISP | kDpSYNCE);
}
