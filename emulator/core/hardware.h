// The hardware control registers, 0x02000000-0x02FFFFFF: link port, keypad, timer, wait control.
#pragma once

#include <cstdint>
#include <initializer_list>

struct HardwareRegisters {
    uint8_t CCR;        // 0x02000000 link control
    uint8_t CCSR;       // 0x02000004 link control signal
    uint8_t CDTR;       // 0x02000008 link transmit data
    uint8_t CDRR;       // 0x0200000C link receive data
    uint8_t SDLR;       // 0x02000010 keypad low byte (R)
    uint8_t SDHR;       // 0x02000014 keypad high byte (R)
    uint8_t TLR;        // 0x02000018 timer counter low
    uint8_t THR;        // 0x0200001C timer counter high
    uint8_t TCR;        // 0x02000020 timer control
    uint8_t WCR;        // 0x02000024 wait control
    uint8_t SCR;        // 0x02000028 keypad control
    uint16_t reload;    // the timer's reload value, written through TLR and THR
    bool keypadRequest; // a key went down while SCR allowed the keypad interrupt
};

struct Console;

// Start values of a reset.
void resetHardwareRegisters(HardwareRegisters& hardware);

uint8_t hardwareReadByte(Console& console, uint32_t address);
void hardwareWriteByte(Console& console, uint32_t address, uint8_t value);
uint16_t hardwareReadHalfword(Console& console, uint32_t address);
void hardwareWriteHalfword(Console& console, uint32_t address, uint16_t value);
uint32_t hardwareReadWord(Console& console, uint32_t address);
void hardwareWriteWord(Console& console, uint32_t address, uint32_t value);

// The buttons the front-end holds now (keypad bits 2-15); a button going down asks for the
// keypad interrupt unless SCR bit 7 (K-Int-Inh) is set.
void setKeypadButtons(Console& console, uint16_t buttons);
// The keypad word: the buttons the front-end holds, bit 1 set.
uint16_t readKeypad(const Console& console);

// The registers in a state file (see state_archive.h), 1 byte each in address order, then
// the timer's reload value (2 bytes) and the keypad request (1 byte), which older files
// lack: there the reload value is the count and no request waits.
template <class Archive> void stateFields(Archive& a, HardwareRegisters& h) {
    for (uint8_t* r : {&h.CCR, &h.CCSR, &h.CDTR, &h.CDRR, &h.SDLR, &h.SDHR, &h.TLR, &h.THR, &h.TCR,
                       &h.WCR, &h.SCR})
        a.u8(*r);
    if constexpr (Archive::kReading) {
        h.reload = static_cast<uint16_t>(h.THR << 8 | h.TLR);
        h.keypadRequest = false;
    }
    a.appended([&] {
        a.u16(h.reload);
        uint8_t request = h.keypadRequest;
        a.u8(request);
        h.keypadRequest = request & 1;
    });
}
