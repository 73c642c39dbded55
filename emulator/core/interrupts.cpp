#include "core/interrupts.h"

#include "core/console.h"

uint32_t requestedLevels(const Console& c) {
    uint32_t levels = 0;
    if (c.keypad.request && !c.options.keyIntOff) levels |= 1u << 0;
    if ((c.timer.TCR & 0x0A) == 0x0A && !c.options.timeIntOff) levels |= 1u << 1;
    if (c.link.run.request || c.link.run.controlRequest) levels |= 1u << 3;
    if ((c.vip.INTPND & c.vip.INTENB) && !c.options.displayIntOff) levels |= 1u << 4;
    return levels;
}
