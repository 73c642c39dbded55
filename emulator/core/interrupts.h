// Interrupt requests, the chips' one way to the processor: each source holds its request as a level
// until the program clears it at the source (the timer's zero status, the video unit's INTPND, the
// keypad's request), and the processor takes the highest level whenever PSW lets it: ID,
// EP and NP clear and the level at least PSW.I. Level 0 keypad, 1 timer, 3 link port (the
// end of a transfer and COMCNT's sample, handler 0xFFFFFE30), 4 video.
#pragma once

#include <cstdint>

#include "core/console.h"

// Levels whose request stands now (bit n: level n), after the "KeyInt", "TimeInt" and
// "DisplayInt" switches.
uint32_t requestedLevels(const Console& console);

// A request may have risen or PSW opened: the processor looks before its next instruction.
inline void interruptCheck(Console& console) {
    console.clock.schedule(console.interruptEvent, console.clock.cycles);
}
