#include "core/keypad.h"

#include "core/console.h"
#include "core/cycles.h"
#include "core/interrupts.h"

namespace {

enum : uint32_t { kSDLR = 0x10, kSDHR = 0x14, kSCR = 0x28 };

} // namespace

void keypadReset(Keypad& keypad) {
    const uint16_t held = keypad.buttons;
    keypad = Keypad{};
    keypad.buttons = held;
}

uint8_t keypadRead(const Console& c, uint32_t offset) {
    const Keypad& k = c.keypad;
    switch (offset) {
    case kSDLR: return k.SDLR;
    case kSDHR: return k.SDHR;
    case kSCR: // S-Stat while a hardware read shifts the keypad in
        return k.SCR | 0x04 | (c.clock.cycles < k.readEnd ? 0x02 : 0x00);
    default: return 0;
    }
}

void keypadWrite(Console& c, uint32_t offset, uint8_t value) {
    if (offset != kSCR) return; // SDLR and SDHR ignore writes
    Keypad& k = c.keypad;
    k.SCR = (value & 0xFD) | 0x48;
    if (value & 0x80) k.request = false; // K-Int-Inh: no keypad interrupt
    const bool hardwareRead = (value & 0x04) && !(value & 0x01);
    const bool latch = hardwareRead || (!(value & 0x04) && (value & 0x20));
    if (hardwareRead) k.readEnd = c.clock.cycles + kKeypadReadCycles;
    if (latch) {
        const uint16_t bits = readKeypad(c);
        k.SDLR = static_cast<uint8_t>(bits & 0xFF);
        k.SDHR = static_cast<uint8_t>(bits >> 8);
    }
}

void setKeypadButtons(Console& c, uint16_t buttons) {
    Keypad& k = c.keypad;
    const uint16_t pressed = buttons & ~k.buttons & 0xFFFC;
    k.buttons = buttons;
    if (pressed && !(k.SCR & 0x80)) {
        k.request = true;
        interruptCheck(c);
    }
}

uint16_t readKeypad(const Console& c) {
    return 0x0002 | (c.keypad.buttons & 0xFFFC); // bit 1 always reads 1, bit 0 0
}
