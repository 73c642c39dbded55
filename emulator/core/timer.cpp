#include "core/timer.h"

#include "core/console.h"
#include "core/cpu_handlers.h"
#include "core/interrupts.h"

namespace {

enum : uint32_t { kTLR = 0x18, kTHR = 0x1C, kTCR = 0x20 };

bool counting(const Console& c) {
    return c.hardware.TCR & 0x01;
}

uint32_t count(const HardwareRegisters& hardware) {
    return hardware.THR * 256u + hardware.TLR;
}

void setCount(HardwareRegisters& hardware, uint32_t value) {
    hardware.TLR = static_cast<uint8_t>(value);
    hardware.THR = static_cast<uint8_t>(value >> 8);
}

// Steps up to and including the clock `through`, short of the one that reaches zero.
void stepAboveZero(Console& c, uint64_t through) {
    ConsoleClock& clock = c.clock;
    if (!counting(c) || through < clock.nextTimerStep) return;
    const uint32_t value = count(c.hardware);
    if (value <= 1) return; // the next step reaches zero (or wraps): the event's
    const uint64_t period = timerPeriod(c);
    const uint64_t due = (through - clock.nextTimerStep) / period + 1;
    const uint32_t steps = static_cast<uint32_t>(due < value - 1 ? due : value - 1);
    setCount(c.hardware, value - steps);
    clock.nextTimerStep += steps * period;
}

// The step that reaches zero: from 1 to 0, or the wrap from 0 to 0xFFFF.
void reachZero(Console& c) {
    HardwareRegisters& hardware = c.hardware;
    setCount(hardware, (count(hardware) - 1) & 0xFFFF);
    hardware.TCR |= 0x02;
    if (hardware.TCR & 0x08) requestInterrupt(c, 1);
    c.clock.nextTimerStep += timerPeriod(c);
}

// What a handler sees: every step up to its own first clock; outside a run, the count is
// already up to date.
void catchUp(Console& c) {
    if (c.clock.inInstruction && c.clock.cycles >= c.clock.nextTimerStep)
        stepAboveZero(c, c.clock.cycles);
}

} // namespace

uint32_t timerPeriod(const Console& c) {
    if (c.clock.instructionFrames) return 1;
    return c.hardware.TCR & 0x10 ? kTimerCyclesFast : kTimerCyclesSlow;
}

void timerReschedule(Console& c) {
    ConsoleClock& clock = c.clock;
    if (!counting(c)) {
        clock.schedule(kEventTimer, kNever);
        return;
    }
    const uint32_t value = count(c.hardware);
    const uint64_t stepsBefore = value == 0 ? 0 : value - 1;
    clock.schedule(kEventTimer, clock.nextTimerStep + stepsBefore * timerPeriod(c));
}

void timerRestart(Console& c) {
    ConsoleClock& clock = c.clock;
    // Under instruction frames the timer steps before every instruction, the next one first.
    clock.nextTimerStep = clock.cycles + (clock.instructionFrames ? uint64_t{clock.inInstruction}
                                                                  : timerPeriod(c));
    timerReschedule(c);
}

void timerSettle(Console& c) {
    if (c.clock.cycles > 0) stepAboveZero(c, c.clock.cycles - 1);
}

uint32_t timerDue(Console& c, uint32_t pc) {
    ConsoleClock& clock = c.clock;
    while (counting(c) && clock.at[kEventTimer] <= clock.cycles) {
        stepAboveZero(c, clock.at[kEventTimer] - 1);
        c.cpu.PC = pc;
        const uint32_t before = c.cpu.sr[PSW];
        reachZero(c);
        timerReschedule(c);
        // An accepted interrupt saved PSW with the stale flags of a running batch and left
        // them in PSW itself; both get the live ones.
        if (c.cpu.sr[PSW] & ~before & PSW_EP) {
            saveFlags(c);
            c.cpu.sr[EIPSW] = (c.cpu.sr[EIPSW] & ~0xFu) | (c.cpu.sr[PSW] & 0xFu);
            pc = c.cpu.PC;
        }
    }
    stepAboveZero(c, clock.cycles);
    return pc;
}

uint8_t timerRead(Console& c, uint32_t offset) {
    // The zero status is the event's, always up to date; only the count lags.
    if (offset == kTCR) return c.hardware.TCR | 0x04;
    catchUp(c);
    return offset == kTLR ? c.hardware.TLR : c.hardware.THR;
}

void timerWrite(Console& c, uint32_t offset, uint8_t value) {
    catchUp(c);
    HardwareRegisters& hardware = c.hardware;
    switch (offset) {
    case kTLR: hardware.TLR = value; break;
    case kTHR: hardware.THR = value; break;
    default: {
        const uint8_t before = hardware.TCR;
        // Clearing bit 1 here is what clears the zero status on every write.
        hardware.TCR = (value & 0xF9) | 0xE0;
        // A timer that starts counting, or changes its rate, steps one period from now.
        if ((hardware.TCR & 0x01) && (!(before & 0x01) || ((before ^ hardware.TCR) & 0x10))) {
            timerRestart(c);
            return;
        }
        break;
    }
    }
    timerReschedule(c);
}
