// The link port: the control, control-signal and data registers of the cable between two
// consoles. Nothing is attached: the registers keep what the program wrote, with the bits
// the hardware fixes.
#pragma once

#include <cstdint>

struct Console;

struct LinkPort {
    uint8_t CCR = 0x6D;  // 0x02000000 link control
    uint8_t CCSR = 0xFF; // 0x02000004 control signal
    uint8_t CDTR = 0x00; // 0x02000008 transmit data
    uint8_t CDRR = 0x00; // 0x0200000C receive data (R)
};

// The registers at their offsets in the hardware block (address AND 0x3C).
uint8_t linkRead(const Console& console, uint32_t offset);
void linkWrite(Console& console, uint32_t offset, uint8_t value);
