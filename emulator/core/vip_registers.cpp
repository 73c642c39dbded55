#include "core/vip_registers.h"

#include "core/console.h"
#include "core/interrupts.h"
#include "core/vip_unit.h"

namespace {

// Offsets 0x72-0x7E and the gaps between registers hold nothing.
uint16_t* storedRegister(VipRegisters& vip, uint32_t offset) {
    switch (offset) {
    case 0x02: return &vip.INTENB;
    case 0x22: return &vip.DPCTRL;
    case 0x24: return &vip.BRTA;
    case 0x26: return &vip.BRTB;
    case 0x28: return &vip.BRTC;
    case 0x2A: return &vip.REST;
    case 0x2E: return &vip.FRMCYC;
    case 0x30: return &vip.CTA;
    case 0x42: return &vip.XPCTRL;
    case 0x44: return &vip.VER;
    case 0x48: return &vip.SPT[0];
    case 0x4A: return &vip.SPT[1];
    case 0x4C: return &vip.SPT[2];
    case 0x4E: return &vip.SPT[3];
    case 0x60: return &vip.GPLT[0];
    case 0x62: return &vip.GPLT[1];
    case 0x64: return &vip.GPLT[2];
    case 0x66: return &vip.GPLT[3];
    case 0x68: return &vip.JPLT[0];
    case 0x6A: return &vip.JPLT[1];
    case 0x6C: return &vip.JPLT[2];
    case 0x6E: return &vip.JPLT[3];
    case 0x70: return &vip.BKCOL;
    default: return nullptr;
    }
}

} // namespace

uint16_t readVideoRegister(Console& c, uint32_t address) {
    VipRegisters& vip = c.vip;
    const uint32_t offset = address & 0x7E;
    switch (offset) {
    case 0x00: return vip.INTPND;
    case 0x04: return 0; // INTCLR
    case 0x20: return vipDPSTTS(c);
    case 0x30: return vipCTA(c);
    case 0x40: return vipXPSTTS(c);
    case 0x42: return vip.XPCTRL;
    default: {
        const uint16_t* r = storedRegister(vip, offset);
        return r ? *r : 0xFFFF;
    }
    }
}

void writeVideoRegister(Console& c, uint32_t address, uint16_t value) {
    VipRegisters& vip = c.vip;
    const uint32_t offset = address & 0x7E;
    switch (offset) {
    case 0x00: return;                                                      // INTPND is read-only
    case 0x04: vip.INTPND &= static_cast<uint16_t>(0xFFFF - value); return; // INTCLR
    case 0x02:                                                              // INTENB
        vip.INTENB = value;
        interruptCheck(c); // a pending request may stand now
        return;
    case 0x20: return; // DPSTTS
    case 0x22: vipWriteDPCTRL(c, value); return;
    case 0x40: return; // XPSTTS
    case 0x42: vipWriteXPCTRL(c, value); return;
    default:
        if (uint16_t* r = storedRegister(vip, offset)) *r = value;
        return;
    }
}

// A byte reaches the register as the halfword's byte lane it falls on: a read shows that
// byte, a write at the even address stores the low byte (the high lane reads 0), one at
// the odd address changes nothing.
uint8_t vipReadByte(Console& c, uint32_t address) {
    return static_cast<uint8_t>(readVideoRegister(c, address) >> (8 * (address & 1)));
}
void vipWriteByte(Console& c, uint32_t address, uint8_t value) {
    if (!(address & 1)) writeVideoRegister(c, address, value);
}
uint16_t vipReadHalfword(Console& c, uint32_t address) {
    return readVideoRegister(c, address);
}
void vipWriteHalfword(Console& c, uint32_t address, uint16_t value) {
    writeVideoRegister(c, address, value);
}
uint32_t vipReadWord(Console& c, uint32_t address) {
    return readVideoRegister(c, address) | uint32_t{readVideoRegister(c, address + 2)} << 16;
}
void vipWriteWord(Console& c, uint32_t address, uint32_t value) {
    writeVideoRegister(c, address, static_cast<uint16_t>(value));
    writeVideoRegister(c, address + 2, static_cast<uint16_t>(value >> 16));
}
