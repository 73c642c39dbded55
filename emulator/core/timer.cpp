#include "core/timer.h"

#include "core/console.h"
#include "core/interrupts.h"

namespace {

enum : uint32_t { kTLR = 0x18, kTHR = 0x1C, kTCR = 0x20 };

bool counting(const Console& c) {
    return c.timer.TCR & 0x01;
}

uint32_t count(const Timer& timer) {
    return timer.THR * 256u + timer.TLR;
}

void setCount(Timer& timer, uint32_t value) {
    timer.TLR = static_cast<uint8_t>(value);
    timer.THR = static_cast<uint8_t>(value >> 8);
}

// Steps before the next one that reaches zero: the count down to 1, or from 0 the reload
// and the count down from it.
uint32_t stepsBeforeZero(const Timer& timer) {
    const uint32_t value = count(timer);
    return value > 0 ? value - 1 : timer.reload;
}

// Steps up to and including the clock `through`, short of the one that reaches zero.
void stepAboveZero(Console& c, uint64_t through) {
    if (!counting(c) || through < c.timer.nextStep) return;
    Timer& timer = c.timer;
    const uint32_t before = stepsBeforeZero(timer);
    if (before == 0) return; // the next step reaches zero: the event's
    const uint64_t period = timerPeriod(c);
    const uint64_t due = (through - c.timer.nextStep) / period + 1;
    const uint32_t steps = static_cast<uint32_t>(due < before ? due : before);
    const uint32_t value = count(timer);
    // From 0 the first step loads the reload value.
    setCount(timer, value > 0 ? value - steps : timer.reload - (steps - 1));
    c.timer.nextStep += steps * period;
}

// The step that reaches zero: the count becomes 0 (or stays there under a reload value of
// 0) and the zero status is set, which asks for the timer interrupt while TCR bit 3 is set.
void reachZero(Console& c) {
    Timer& timer = c.timer;
    setCount(timer, 0);
    timer.TCR |= 0x02;
    interruptCheck(c);
    c.timer.nextStep += timerPeriod(c);
}

// What a handler sees: every step up to its own first clock; outside a run, the count is
// already up to date.
void catchUp(Console& c) {
    if (c.clock.inInstruction && c.clock.cycles >= c.timer.nextStep)
        stepAboveZero(c, c.clock.cycles);
}

} // namespace

void timerReset(Console& c) {
    c.timer = Timer{};
    timerReschedule(c);
}

uint32_t timerPeriod(const Console& c) {
    return c.timer.TCR & 0x10 ? kTimerCyclesFast : kTimerCyclesSlow;
}

void timerReschedule(Console& c) {
    ConsoleClock& clock = c.clock;
    if (!counting(c)) {
        clock.schedule(c.timerEvent, kNever);
        return;
    }
    const uint64_t before = stepsBeforeZero(c.timer);
    clock.schedule(c.timerEvent, c.timer.nextStep + before * timerPeriod(c));
}

void timerRestart(Console& c) {
    ConsoleClock& clock = c.clock;
    c.timer.nextStep = clock.cycles + timerPeriod(c);
    timerReschedule(c);
}

void timerSettle(Console& c) {
    if (c.clock.cycles > 0) stepAboveZero(c, c.clock.cycles - 1);
}

void timerDue(Console& c) {
    ConsoleClock& clock = c.clock;
    while (counting(c) && clock.at(c.timerEvent) <= clock.cycles) {
        stepAboveZero(c, clock.at(c.timerEvent) - 1);
        reachZero(c);
        timerReschedule(c);
    }
    stepAboveZero(c, clock.cycles);
}

uint8_t timerRead(Console& c, uint32_t offset) {
    // The zero status is the event's, always up to date; only the count lags.
    if (offset == kTCR) return c.timer.TCR | 0x04;
    catchUp(c);
    return offset == kTLR ? c.timer.TLR : c.timer.THR;
}

void timerWrite(Console& c, uint32_t offset, uint8_t value) {
    catchUp(c);
    Timer& timer = c.timer;
    switch (offset) {
    // The reload value; a write also starts the count again from it.
    case kTLR:
        timer.reload = static_cast<uint16_t>((timer.reload & 0xFF00) | value);
        setCount(timer, timer.reload);
        break;
    case kTHR:
        timer.reload = static_cast<uint16_t>((timer.reload & 0x00FF) | value << 8);
        setCount(timer, timer.reload);
        break;
    default: {
        const uint8_t before = timer.TCR;
        // The zero status stays until a write with bit 2 (Z-Stat-Clr) clears it.
        const uint8_t zero = value & 0x04 ? 0 : before & 0x02;
        timer.TCR = static_cast<uint8_t>((value & 0x19) | 0xE0 | zero);
        interruptCheck(c); // the interrupt switch may have opened
        // A timer that starts counting, or changes its rate, steps one period from now.
        if ((timer.TCR & 0x01) && (!(before & 0x01) || ((before ^ timer.TCR) & 0x10))) {
            timerRestart(c);
            return;
        }
        break;
    }
    }
    timerReschedule(c);
}
