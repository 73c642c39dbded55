#include "core/interrupts.h"

#include <bit>

#include "core/cpu.h"
#include "core/cpu_handlers.h"

uint32_t requestedLevels(const Console& c) {
    uint32_t levels = 0;
    if (c.keypad.request && !c.options.keyIntOff) levels |= 1u << 0;
    if ((c.timer.TCR & 0x0A) == 0x0A && !c.options.timeIntOff) levels |= 1u << 1;
    if ((c.vip.INTPND & c.vip.INTENB) && !c.options.displayIntOff) levels |= 1u << 4;
    return levels;
}

void interruptDue(Console& c) {
    c.clock.schedule(c.interruptEvent, kNever);
    c.cpu.PC = takeInterrupt(c, c.cpu.PC);
}

uint32_t takeInterrupt(Console& c, uint32_t pc) {
    const uint32_t levels = requestedLevels(c);
    if (!levels) return pc;
    const uint32_t level = 31 - static_cast<uint32_t>(std::countl_zero(levels));
    const uint32_t psw = c.cpu.sr[PSW];
    if (psw & (PSW_ID | PSW_EP | PSW_NP)) return pc;
    if (level < ((psw & PSW_I_MASK) >> PSW_I_SHIFT)) return pc;
    c.halted = false;
    c.clock.cycles += kExceptionEntryCycles;
    if (level == 0) c.keypad.request = false; // a key press asks once
    const uint32_t next = raiseException(c, 0xFE00 + 16 * level, 0xFFFFFE00 + 16 * level, pc, pc);
    const uint32_t mask = level + 1 > 15 ? 15 : level + 1;
    c.cpu.sr[PSW] = (c.cpu.sr[PSW] & ~PSW_I_MASK) | mask << PSW_I_SHIFT;
    return next;
}
