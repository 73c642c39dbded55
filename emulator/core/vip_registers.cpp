#include "core/vip_registers.h"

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
    case 0x40: return &vip.XPSTTS;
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

uint16_t readVideoRegister(VipRegisters& vip, uint32_t address) {
    const uint32_t offset = address & 0x7E;
    switch (offset) {
    case 0x00: return vip.INTPND;
    case 0x04: return 0; // INTCLR
    case 0x20: return vip.DPSTTS;
    case 0x42:
        // Games poll XPSTTS after touching XPCTRL; this value keeps them moving until
        // the next frame hook.
        vip.XPSTTS = 0xFFF0;
        return vip.XPCTRL;
    default: {
        const uint16_t* r = storedRegister(vip, offset);
        return r ? *r : 0xFFFF;
    }
    }
}

void writeVideoRegister(VipRegisters& vip, uint32_t address, uint16_t value) {
    const uint32_t offset = address & 0x7E;
    switch (offset) {
    case 0x00: return;                                                      // INTPND is read-only
    case 0x04: vip.INTPND &= static_cast<uint16_t>(0xFFFF - value); return; // INTCLR
    case 0x20: return;                                                      // DPSTTS
    default:
        if (uint16_t* r = storedRegister(vip, offset)) *r = value;
        return;
    }
}

uint8_t vipReadByte(VipRegisters&, uint32_t) {
    return 0xFF;
}
void vipWriteByte(VipRegisters&, uint32_t, uint8_t) {}
uint16_t vipReadHalfword(VipRegisters& vip, uint32_t address) {
    return readVideoRegister(vip, address);
}
void vipWriteHalfword(VipRegisters& vip, uint32_t address, uint16_t value) {
    writeVideoRegister(vip, address, value);
}
uint32_t vipReadWord(VipRegisters& vip, uint32_t address) {
    return readVideoRegister(vip, address);
}
void vipWriteWord(VipRegisters& vip, uint32_t address, uint32_t value) {
    writeVideoRegister(vip, address, static_cast<uint16_t>(value));
    writeVideoRegister(vip, address + 2, static_cast<uint16_t>(value >> 16));
}
