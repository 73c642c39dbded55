// The timer: a 16-bit count in TLR/THR that steps down once per period while TCR bit 0 is
// set. Writing TLR or THR sets that byte of the reload value and starts the count from it;
// the step after 0 loads the reload value again, so the count reaches zero every reload + 1
// steps. The step that reaches zero sets the zero status (TCR bit 1), which only a TCR
// write with bit 2 clears; while it and TCR bit 3 are set the timer asks for its interrupt. Steps
// above zero change nothing but the count, so the count is brought up to date only when something
// looks at it; the clock holds one event for the timer, the step that reaches zero.
#pragma once

#include <cstdint>

#include "core/cycles.h"

struct Console;

struct Timer {
    uint8_t TLR = 0xFF;       // 0x02000018 count, low byte
    uint8_t THR = 0xFF;       // 0x0200001C count, high byte
    uint8_t TCR = 0xE4;       // 0x02000020 control
    uint16_t reload = 0xFFFF; // written through TLR and THR
    uint64_t nextStep = 0;    // the clock of the next step while it counts
};

// Start values of a reset; the timer stops.
void timerReset(Console& console);

// Clocks between two steps: once per 100 us, or per 20 us while TCR bit 4 is set.
uint32_t timerPeriod(const Console& console);

// Register access at offsets 0x18 (TLR), 0x1C (THR) and 0x20 (TCR) of the hardware block.
uint8_t timerRead(Console& console, uint32_t offset);
void timerWrite(Console& console, uint32_t offset, uint8_t value);

// The steps due by now, the one that reaches zero among them (its request is taken by the
// interrupt event that follows).
void timerDue(Console& console);

// Brings the count up to date at the end of a run: every step before the current clock
// except one that reaches zero, which stays the event's.
void timerSettle(Console& console);
// The next step one period from now and the event rescheduled (the clock starts afresh).
void timerRestart(Console& console);
// The event from the count and the next step, after the count or the clock was set from
// outside (a state loaded).
void timerReschedule(Console& console);
