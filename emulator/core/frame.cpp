#include "core/frame.h"

#include <algorithm>

#include "core/cpu.h"
#include "core/cycles.h"
#include "core/link_port.h"
#include "core/sound_unit.h"
#include "core/vip_unit.h"

namespace {

// The frame's start: the clock's frame end moves on and the chips begin the frame.
void beginFrame(Console& c, bool first) {
    if (first)
        restartConsoleClock(c);
    else
        c.frameParity = 1 - c.frameParity;
    const uint64_t start = c.clock.frameEnd; // the last frame's end
    beginFrameCycles(c);
    vipBeginFrame(c, start);
    soundBeginFrame(c);
}

uint64_t consoleFrame(Console& c, bool first) {
    beginFrame(c, first);
    const uint64_t run = executeFrameCycles(c);
    soundEndFrame(c);
    return run;
}

// Instructions up to the clock `until` of the running frame (the last may run over).
uint64_t runUntil(Console& c, uint64_t until) {
    return c.clock.cycles < until ? runClocks(c, until - c.clock.cycles) : 0;
}

} // namespace

uint64_t runFirstFrame(Console& c) {
    return consoleFrame(c, true);
}

uint64_t runFrame(Console& c) {
    return consoleFrame(c, false);
}

std::array<uint64_t, 2> runLinkedFrames(Console& a, bool aFirst, Console& b, bool bFirst) {
    Console* const consoles[2] = {&a, &b};
    const bool first[2] = {aFirst, bFirst};
    for (int i = 0; i < 2; ++i) {
        beginFrame(*consoles[i], first[i]);
        consoles[i]->link.frameStart = consoles[i]->clock.frameEnd - kCyclesPerFrame;
    }
    // A runs a stretch, then B the same stretch; no stretch is longer than a signal takes on
    // the cable, so whatever one console sends arrives after the other has run up to where
    // it was sent, and its event is on the receiver's clock before it falls due.
    std::array<uint64_t, 2> run{};
    for (uint32_t at = 0; at < kCyclesPerFrame;) {
        at = std::min(at + kLinkCableDelay, kCyclesPerFrame);
        for (int i = 0; i < 2; ++i)
            run[i] += runUntil(*consoles[i], consoles[i]->link.frameStart + at);
    }
    for (Console* c : consoles)
        soundEndFrame(*c);
    return run;
}
