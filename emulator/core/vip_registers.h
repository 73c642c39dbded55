// The video unit's register file, 0x00040000-0x0005FFFF, as the bus reaches it.
#pragma once

#include <cstdint>

uint8_t vipReadByte(uint32_t address);
void vipWriteByte(uint32_t address, uint8_t value);
uint16_t vipReadHalfword(uint32_t address);
void vipWriteHalfword(uint32_t address, uint16_t value);
uint32_t vipReadWord(uint32_t address);
void vipWriteWord(uint32_t address, uint32_t value);

// Register storage. The processor's interrupt logic and the frame hook read and write
// INTPND, INTENB, DPSTTS and XPSTTS directly.
struct VipRegisters {
    uint16_t INTPND;
    uint16_t INTENB;
    uint16_t DPSTTS;
    uint16_t XPSTTS;
};

extern VipRegisters vip;
