#include "core/hardware.h"

#include "core/console.h"

namespace {

// Register offsets (address AND 0x3C) beyond the link port's four.
enum : uint32_t {
    kSDLR = 0x10,
    kSDHR = 0x14,
    kTLR = 0x18,
    kTHR = 0x1C,
    kTCR = 0x20,
    kWCR = 0x24,
    kSCR = 0x28
};

} // namespace

void resetHardwareRegisters(Console& c) {
    linkReset(c);
    keypadReset(c.keypad);
    timerReset(c);
    c.waits = WaitControl{};
}

uint8_t hardwareReadByte(Console& c, uint32_t address) {
    const uint32_t offset = address & 0x3C;
    switch (offset) {
    case kSDLR:
    case kSDHR:
    case kSCR: return keypadRead(c, offset);
    case kTLR:
    case kTHR:
    case kTCR: return timerRead(c, offset);
    case kWCR: return c.waits.WCR;
    default: return linkRead(c, offset);
    }
}

void hardwareWriteByte(Console& c, uint32_t address, uint8_t value) {
    const uint32_t offset = address & 0x3C;
    switch (offset) {
    case kSDLR:
    case kSDHR:
    case kSCR: keypadWrite(c, offset, value); break;
    case kTLR:
    case kTHR:
    case kTCR: timerWrite(c, offset, value); break;
    case kWCR: c.waits.WCR = value | 0xFC; break;
    default: linkWrite(c, offset, value); break;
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
