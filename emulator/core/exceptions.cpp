// The processor's side of exceptions and interrupts: the entry into a handler, and taking
// the interrupt requests the chips raise (see interrupts.h).
#include <bit>

#include "core/bus.h"
#include "core/console.h"
#include "core/cpu.h"
#include "core/cpu_handlers.h"
#include "core/interrupts.h"

uint32_t enterException(Console& c, uint32_t code, uint32_t handler, uint32_t restorePc,
                        uint32_t pc) {
    uint32_t* sr = c.cpu.sr;
    const uint32_t psw = sr[PSW];
    if (psw & PSW_NP) {
        writeWord(c, 0x00000000, 0xFFFF0000 | code);
        writeWord(c, 0x00000004, psw);
        writeWord(c, 0x00000008, restorePc);
        // The processor stops for good: NP masks every interrupt, only a reset goes on.
        c.halted = true;
        interruptCheck(c);
        return pc;
    }
    if (psw & PSW_EP) {
        sr[FEPC] = restorePc;
        sr[FEPSW] = psw;
        sr[ECR] = (sr[ECR] & 0xFFFF) | code << 16;
        sr[PSW] = (psw & ~PSW_AE) | PSW_NP | PSW_ID;
        return kDuplexedHandler;
    }
    sr[EIPC] = restorePc;
    sr[EIPSW] = psw;
    sr[ECR] = (sr[ECR] & 0xFFFF0000) | code;
    sr[PSW] = (psw & ~PSW_AE) | PSW_EP | PSW_ID;
    return handler;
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
    // A key press asks once, and so does the end of a link transfer.
    if (level == 0) c.keypad.request = false;
    if (level == 3) c.link.run.request = c.link.run.controlRequest = false;
    const uint32_t next = raiseException(c, 0xFE00 + 16 * level, 0xFFFFFE00 + 16 * level, pc, pc);
    const uint32_t mask = level + 1 > 15 ? 15 : level + 1;
    c.cpu.sr[PSW] = (c.cpu.sr[PSW] & ~PSW_I_MASK) | mask << PSW_I_SHIFT;
    return next;
}
