// The keypad: the controller's sixteen bits shifted in to SDLR and SDHR under SCR's control,
// and the keypad interrupt (level 0), asked for once when a button goes down.
#pragma once

#include <cstdint>

struct Console;

struct Keypad {
    uint8_t SDLR = 0x00;  // 0x02000010 buttons, low byte (R)
    uint8_t SDHR = 0x00;  // 0x02000014 buttons, high byte (R)
    uint8_t SCR = 0x4C;   // 0x02000028 control
    uint16_t buttons = 0; // what the front-end holds now, as keypad bits 2-15
    bool request = false; // a button went down while SCR allowed the interrupt
    uint64_t readEnd = 0; // a hardware read shifts the bits in until this clock
};

// Start values of a reset (the buttons held stay the front-end's).
void keypadReset(Keypad& keypad);

// The registers at their offsets in the hardware block (address AND 0x3C).
uint8_t keypadRead(const Console& console, uint32_t offset);
void keypadWrite(Console& console, uint32_t offset, uint8_t value);

// The buttons the front-end holds now (keypad bits 2-15); a button going down asks for the
// keypad interrupt unless SCR bit 7 (K-Int-Inh) is set.
void setKeypadButtons(Console& console, uint16_t buttons);
// The keypad word: the buttons the front-end holds, bit 1 set.
uint16_t readKeypad(const Console& console);
