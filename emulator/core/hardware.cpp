#include "core/hardware.h"

#include "core/console.h"
#include "core/cycles.h"
#include "core/interrupts.h"
#include "core/timer.h"
#include "core/vip_registers.h"
#include "core/vip_unit.h"

namespace {

// Register offsets (address AND 0x3C).
enum : uint32_t {
    kCCR = 0x00,
    kCCSR = 0x04,
    kCDTR = 0x08,
    kCDRR = 0x0C,
    kSDLR = 0x10,
    kSDHR = 0x14,
    kTLR = 0x18,
    kTHR = 0x1C,
    kTCR = 0x20,
    kWCR = 0x24,
    kSCR = 0x28,
};

} // namespace

void resetHardwareRegisters(HardwareRegisters& hardware) {
    hardware.SCR = 0x4C;
    hardware.reload = 0xFFFF;
    hardware.keypadRequest = false;
    hardware.WCR = 0xFC;
    hardware.TCR = 0xE4;
    hardware.THR = 0xFF;
    hardware.TLR = 0xFF;
    hardware.SDHR = 0x00;
    hardware.SDLR = 0x00;
    hardware.CDRR = 0x00;
    hardware.CDTR = 0x00;
    hardware.CCSR = 0xFF;
    hardware.CCR = 0x6D;
}

void setKeypadButtons(Console& c, uint16_t buttons) {
    const uint16_t pressed = buttons & ~c.keypadButtons & 0xFFFC;
    c.keypadButtons = buttons;
    if (pressed && !(c.hardware.SCR & 0x80)) {
        c.hardware.keypadRequest = true;
        interruptCheck(c);
    }
}

uint16_t readKeypad(const Console& c) {
    return 0x0002 | (c.keypadButtons & 0xFFFC); // bit 1 always reads 1, bit 0 0
}

uint8_t hardwareReadByte(Console& c, uint32_t address) {
    const HardwareRegisters& hardware = c.hardware;
    switch (address & 0x3C) {
    case kCCR: return hardware.CCR | 0x04;
    case kCCSR: return hardware.CCSR | 0x04;
    case kCDTR: return hardware.CDTR;
    case kCDRR: return hardware.CDRR;
    case kSDLR: return hardware.SDLR;
    case kSDHR: return hardware.SDHR;
    case kTLR:
    case kTHR:
    case kTCR: return timerRead(c, address & 0x3C);
    case kWCR: return hardware.WCR;
    case kSCR: // S-Stat while a hardware read shifts the keypad in
        return hardware.SCR | 0x04 | (c.clock.cycles < c.clock.keypadReadEnd ? 0x02 : 0x00);
    default: return 0;
    }
}

void hardwareWriteByte(Console& c, uint32_t address, uint8_t value) {
    HardwareRegisters& hardware = c.hardware;
    switch (address & 0x3C) {
    case kCCR: hardware.CCR = (value & 0xFD) | 0x69; break;
    case kCCSR: hardware.CCSR = (value & 0xFA) | 0x60; break;
    case kCDTR: hardware.CDTR = value; break;
    case kTLR:
    case kTHR:
    case kTCR: timerWrite(c, address & 0x3C, value); break;
    case kWCR: hardware.WCR = value | 0xFC; break;
    case kSCR: {
        hardware.SCR = (value & 0xFD) | 0x48;
        if (value & 0x80) hardware.keypadRequest = false; // K-Int-Inh: no keypad interrupt
        const bool hardwareRead = (value & 0x04) && !(value & 0x01);
        const bool latch = hardwareRead || (!(value & 0x04) && (value & 0x20));
        if (hardwareRead) c.clock.keypadReadEnd = c.clock.cycles + kKeypadReadCycles;
        if (latch) {
            const uint16_t k = readKeypad(c);
            hardware.SDLR = static_cast<uint8_t>(k & 0xFF);
            hardware.SDHR = static_cast<uint8_t>(k >> 8);
        }
        break;
    }
    default: break; // CDRR, SDLR, SDHR and the empty offsets ignore writes
    }
}

uint16_t hardwareReadHalfword(Console& c, uint32_t address) {
    return hardwareReadByte(c, address);
}
void hardwareWriteHalfword(Console& c, uint32_t address, uint16_t value) {
    hardwareWriteByte(c, address, static_cast<uint8_t>(value));
}
uint32_t hardwareReadWord(Console& c, uint32_t address) {
    return hardwareReadByte(c, address);
}
void hardwareWriteWord(Console& c, uint32_t address, uint32_t value) {
    hardwareWriteByte(c, address, static_cast<uint8_t>(value));
}
