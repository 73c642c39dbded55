// The video unit's two processes over time. The display process shows a frame buffer pair
// every 20 ms display frame (FCLK), the left eye and then the right; every FRMCYC+1
// display frames a game frame begins (GAMESTART), the pairs change places and the drawing
// process draws the worlds into the pair not shown, block by block, up to XPEND.
// Both run on the event scheduler.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/cycles.h"
#include "core/vip_drawing.h"

struct Console;

// INTPND / INTENB / INTCLR bits.
enum : uint16_t {
    kIntSCANERR = 0x0001,
    kIntLFBEND = 0x0002,
    kIntRFBEND = 0x0004,
    kIntGAMESTART = 0x0008,
    kIntFRAMESTART = 0x0010,
    kIntSBHIT = 0x2000,
    kIntXPEND = 0x4000,
    kIntTIMEERR = 0x8000,
};
// DPSTTS / DPCTRL bits.
enum : uint16_t {
    kDpDPRST = 0x0001,
    kDpDISP = 0x0002,
    kDpL0BSY = 0x0004,
    kDpR0BSY = 0x0008,
    kDpL1BSY = 0x0010,
    kDpR1BSY = 0x0020,
    kDpSCANRDY = 0x0040,
    kDpFCLK = 0x0080,
    kDpRE = 0x0100,
    kDpSYNCE = 0x0200,
    kDpLOCK = 0x0400,
};
// XPSTTS / XPCTRL bits; SBCOUNT (XPSTTS) and SBCMP (XPCTRL) are bits 12-8.
enum : uint16_t {
    kXpXPRST = 0x0001,
    kXpXPEN = 0x0002,
    kXpXPBSY0 = 0x0004,
    kXpXPBSY1 = 0x0008,
    kXpOVERTIME = 0x0010,
    kXpSBOUT = 0x8000,
};

// Points of a display frame, in clocks from its start (20 MHz, 400,000 a frame). The
// documents at hand draw the order (the left eye's image, then the right's, FCLK high for
// the first half) but give no clock figures: these are assumed.
inline constexpr uint32_t kLeftDisplayStart = 60'000;   // 3 ms
inline constexpr uint32_t kLeftDisplayEnd = 160'000;    // 8 ms: LFBEND
inline constexpr uint32_t kFclkFall = 200'000;          // 10 ms
inline constexpr uint32_t kRightDisplayStart = 260'000; // 13 ms
inline constexpr uint32_t kRightDisplayEnd = 360'000;   // 18 ms: RFBEND

enum class DisplayPhase : uint8_t {
    BeforeLeft, // FCLK high, nothing shown yet
    Left,       // the left eye's frame buffer is shown
    AfterLeft,  // FCLK still high
    BeforeRight,
    Right,
    Done, // until the next display frame
};

// The processes' running state (the registers they show are computed from it).
struct VideoUnit {
    uint64_t frameStart = 0; // console clock of the running display frame's start
    DisplayPhase phase = DisplayPhase::Done;
    uint8_t displayPair = 0;    // the pair the display shows
    uint8_t gameFrameCount = 0; // display frames since the last game frame began
    bool drawing = false;
    uint8_t block = 0;          // SBCOUNT: the block being drawn, or the last one drawn
    uint64_t blockEnd = kNever; // when the block being drawn is done
    bool overtime = false;      // a game frame began before the drawing was done
    bool sbout = false;         // the block SBCMP names has been drawn
    uint8_t sbcmp = 0;          // SBCMP as the drawing began: it cannot change during one
    std::array<uint32_t, kDrawBlocks> blockCycles{}; // each block's clocks (see vip_timing.h)

    // The drawing process works on the pair not shown.
    unsigned drawPair() const { return 1u - displayPair; }
};

// A display frame starts now, at clock frameStart (the frame's first clock).
void vipBeginFrame(Console& console, uint64_t frameStart);
// The video unit's event has come.
void vipEvent(Console& console);
// The front-end now shows other eyes (DrawSettings::plainLeftEye changed): the pair the
// display shows next is drawn again at once, so the change shows at the next frame.
void vipViewChanged(Console& console);
// Power-on and reset.
void vipReset(Console& console);

// The registers the processes drive, as the processor reads them.
uint16_t vipDPSTTS(const Console& console);
uint16_t vipXPSTTS(const Console& console);
// CTA: the column-table entries the display reads now, the left eye's in the low byte and
// the right eye's in the high byte (255 before an eye's image, 160 after it).
uint16_t vipCTA(const Console& console);
// Writes to the control registers, which start and stop the processes.
void vipWriteDPCTRL(Console& console, uint16_t value);
void vipWriteXPCTRL(Console& console, uint16_t value);

// Whether the display shows a picture this frame (DISP and SYNCE).
bool vipDisplayOn(const Console& console);

// The video unit between two frames in a state file (see state_archive.h): the pair shown,
// the game frame's count and the drawing's status bits. A drawing that runs over the frame's
// end is in a section of its own (see vipDrawingFields).
template <class Archive> void stateFields(Archive& a, VideoUnit& unit) {
    uint8_t flags = static_cast<uint8_t>(unit.overtime | unit.sbout << 1);
    a.u8(unit.displayPair);
    a.u8(unit.gameFrameCount);
    a.u8(unit.block);
    a.u8(flags);
    a.check(unit.displayPair <= 1 && unit.gameFrameCount <= 15 && unit.block < kDrawBlocks &&
                flags <= 3,
            [] { return std::string("video unit out of range"); });
    unit.overtime = flags & 1;
    unit.sbout = flags & 2;
    if constexpr (Archive::kReading) {
        unit.drawing = false;
        unit.blockEnd = kNever;
        unit.phase = DisplayPhase::Done;
    }
}

// A drawing that runs over the end of the frame just run, in a state file: whether one runs,
// SBCMP as it began, the clocks from the frame's end to its block's end and every block's
// clocks. Older states lack it: no drawing runs there.
template <class Archive> void vipDrawingFields(Archive& a, VideoUnit& unit, uint64_t frameEnd) {
    uint8_t drawing = unit.drawing;
    uint8_t sbcmp = unit.sbcmp;
    uint32_t toBlockEnd = 0;
    if constexpr (!Archive::kReading)
        if (unit.drawing && unit.blockEnd > frameEnd)
            toBlockEnd = static_cast<uint32_t>(unit.blockEnd - frameEnd);
    a.u8(drawing);
    a.u8(sbcmp);
    a.u32(toBlockEnd);
    for (uint32_t& cycles : unit.blockCycles)
        a.u32(cycles);
    a.check(drawing <= 1 && sbcmp < 32,
            [] { return std::string("video unit's drawing out of range"); });
    if constexpr (Archive::kReading) {
        unit.drawing = drawing;
        unit.sbcmp = sbcmp;
        unit.blockEnd = drawing ? frameEnd + toBlockEnd : kNever;
    }
}
