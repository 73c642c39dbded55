// The timer: a 16-bit count in TLR/THR that steps down once per period while TCR bit 0 is
// set; the step that reaches zero (and the wrap from zero) sets the zero status and asks
// for the timer interrupt when TCR bit 3 allows it. Steps above zero change nothing but the
// count, so the count is brought up to date only when something looks at it; the clock
// holds one event for the timer, the step that reaches zero.
#pragma once

#include <cstdint>

#include "core/cycles.h"

struct Console;
struct HardwareRegisters;

// Clocks between two steps: once per 100 us, or per 20 us while TCR bit 4 is set; one
// instruction under instruction frames.
uint32_t timerPeriod(const Console& console);

// Register access at offsets 0x18 (TLR), 0x1C (THR) and 0x20 (TCR) of the hardware block.
uint8_t timerRead(Console& console, uint32_t offset);
void timerWrite(Console& console, uint32_t offset, uint8_t value);

// The steps due by now, the one that reaches zero among them, before the instruction at pc;
// returns the PC to fetch from (an accepted interrupt moves it). The flag state of a
// running batch must be live (see FlagState).
uint32_t timerDue(Console& console, uint32_t pc);

// Brings the count up to date at the end of a run: every step before the current clock
// except one that reaches zero, which stays the event's.
void timerSettle(Console& console);
// The next step one period from now (under instruction frames, before the next
// instruction) and the event rescheduled (the clock starts afresh or
// changes what a clock is).
void timerRestart(Console& console);
// The event from the count and the next step, after the count or the clock was set from
// outside (a state loaded).
void timerReschedule(Console& console);
