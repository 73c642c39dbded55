#include "core/interrupts.h"

#include "core/console.h"

// Only maskable interrupts exist here; a request that is not accepted is simply lost.
void requestInterrupt(Console& c, int level) {
    if (level < 0 || level > 15) return;
    ProcessorState& cpu = c.cpu;
    uint32_t psw = cpu.sr[PSW];
    if (psw & (PSW_ID | PSW_EP | PSW_NP)) return;
    if (static_cast<uint32_t>(level) < ((psw & PSW_I_MASK) >> PSW_I_SHIFT)) return;
    if ((level == 0 && c.keyIntOff) || (level == 1 && c.timeIntOff) ||
        (level == 4 && c.displayIntOff))
        return;

    cpu.sr[EIPSW] = psw;
    cpu.sr[EIPC] = cpu.PC; // the instruction that has not run yet
    const uint32_t offset = 16u * static_cast<uint32_t>(level);
    cpu.PC = 0xFFFFFE00 + offset;
    cpu.sr[ECR] = 0x0000FE00 + offset;
    const uint32_t mask = static_cast<uint32_t>(level + 1 > 15 ? 15 : level + 1);
    psw = (psw & ~PSW_I_MASK) | PSW_ID | PSW_EP | mask << PSW_I_SHIFT;
    cpu.sr[PSW] = psw;
    // The video unit reports every enabled source as pending, whatever the level.
    c.vip.INTPND = c.vip.INTENB;
}
