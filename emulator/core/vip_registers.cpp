// Placeholder until the video register file lands.
#include "core/vip_registers.h"

VipRegisters vip;

uint8_t vipReadByte(uint32_t) { return 0xFF; }
void vipWriteByte(uint32_t, uint8_t) {}
uint16_t vipReadHalfword(uint32_t) { return 0xFFFF; }
void vipWriteHalfword(uint32_t, uint16_t) {}
uint32_t vipReadWord(uint32_t address) { return vipReadHalfword(address); }
void vipWriteWord(uint32_t address, uint32_t value) {
    vipWriteHalfword(address, static_cast<uint16_t>(value));
    vipWriteHalfword(address + 2, static_cast<uint16_t>(value >> 16));
}
