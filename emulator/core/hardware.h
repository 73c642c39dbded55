// The hardware control block, 0x02000000-0x02FFFFFF: the link port, the keypad, the timer
// and the bus's wait control, each a component of its own. This routes the block's
// addresses to them (a register answers at address AND 0x3C, on the low byte) and lists
// their registers in the state file's order.
#pragma once

#include <cstdint>

#include "core/keypad.h"
#include "core/link_port.h"
#include "core/timer.h"

struct Console;

// WCR: bit 0 gives the cartridge ROM one wait instead of two, bit 1 the same to the
// cartridge's RAM and expansion area.
struct WaitControl {
    uint8_t WCR = 0xFC; // 0x02000024
};

// Start values of a reset: every component of the block.
void resetHardwareRegisters(Console& console);

uint8_t hardwareReadByte(Console& console, uint32_t address);
void hardwareWriteByte(Console& console, uint32_t address, uint8_t value);
uint16_t hardwareReadHalfword(Console& console, uint32_t address);
void hardwareWriteHalfword(Console& console, uint32_t address, uint16_t value);
uint32_t hardwareReadWord(Console& console, uint32_t address);
void hardwareWriteWord(Console& console, uint32_t address, uint32_t value);

// The block in a state file (see state_archive.h): the eleven registers, 1 byte each in
// address order, then the timer's reload value (2 bytes) and the keypad request (1 byte),
// which older files lack: there the reload value is the count and no request waits.
template <class Archive>
void hardwareStateFields(Archive& a, LinkPort& link, Keypad& keypad, Timer& timer,
                         WaitControl& waits) {
    for (uint8_t* r : {&link.CCR, &link.CCSR, &link.CDTR, &link.CDRR, &keypad.SDLR, &keypad.SDHR,
                       &timer.TLR, &timer.THR, &timer.TCR, &waits.WCR, &keypad.SCR})
        a.u8(*r);
    if constexpr (Archive::kReading) {
        timer.reload = static_cast<uint16_t>(timer.THR << 8 | timer.TLR);
        keypad.request = false;
    }
    a.appended([&] {
        a.u16(timer.reload);
        uint8_t request = keypad.request;
        a.u8(request);
        keypad.request = request & 1;
    });
}
