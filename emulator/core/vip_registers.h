// The video unit's register file, 0x00040000-0x0005FFFF, as the bus reaches it.
// Only address bits 6-1 select a register, so the set repeats every 128 bytes; the
// console's own addresses are 0x0005F800 + offset.
#pragma once

#include <cstdint>
#include <initializer_list>

struct Console;

// Register storage, one set per console, 0 at power-on; a reset leaves it alone. The video unit's
// processes give what DPSTTS, XPSTTS and CTA read (see vip_unit.h); their stored words are
// only kept for the layout of state files. The drawing process reads the palette,
// object-group and background registers, the display the brightness registers.
struct VipRegisters {
    uint16_t INTPND;  // 0x00 R   interrupt pending
    uint16_t INTENB;  // 0x02 R/W interrupt enable
                      // 0x04   W INTCLR: clears INTPND bits, reads 0, has no storage
    uint16_t DPSTTS;  // 0x20 R   display status
    uint16_t DPCTRL;  // 0x22 R/W display control
    uint16_t BRTA;    // 0x24 R/W brightness A (low byte used)
    uint16_t BRTB;    // 0x26 R/W brightness B (low byte used)
    uint16_t BRTC;    // 0x28 R/W brightness C (low byte used)
    uint16_t REST;    // 0x2A R/W (stored only)
    uint16_t FRMCYC;  // 0x2E R/W display frames per game frame, less one (bits 3-0)
    uint16_t CTA;     // 0x30 R   column table address (stored only)
    uint16_t XPSTTS;  // 0x40 R   drawing status
    uint16_t XPCTRL;  // 0x42 R/W drawing control
    uint16_t VER;     // 0x44 R/W (stored only)
    uint16_t SPT[4];  // 0x48-0x4E R/W SPT0..SPT3: last object number of groups 0-3 (bits 9-0)
    uint16_t GPLT[4]; // 0x60-0x66 R/W GPLT0..GPLT3: background palettes (low byte)
    uint16_t JPLT[4]; // 0x68-0x6E R/W JPLT0..JPLT3: object palettes (low byte)
    uint16_t BKCOL;   // 0x70 R/W background shade (bits 1-0)
};

uint8_t vipReadByte(Console& console, uint32_t address);
void vipWriteByte(Console& console, uint32_t address, uint8_t value);
uint16_t vipReadHalfword(Console& console, uint32_t address);
void vipWriteHalfword(Console& console, uint32_t address, uint16_t value);
uint32_t vipReadWord(Console& console, uint32_t address);
void vipWriteWord(Console& console, uint32_t address, uint32_t value);

// The halfword accesses behind the handlers above.
uint16_t readVideoRegister(Console& console, uint32_t address);
void writeVideoRegister(Console& console, uint32_t address, uint16_t value);

// The registers in a state file (see state_archive.h), 2 bytes each in address order.
template <class Archive> void stateFields(Archive& a, VipRegisters& v) {
    for (uint16_t* r : {&v.INTPND, &v.INTENB, &v.DPSTTS, &v.DPCTRL, &v.BRTA, &v.BRTB, &v.BRTC,
                        &v.REST, &v.FRMCYC, &v.CTA, &v.XPSTTS, &v.XPCTRL, &v.VER})
        a.u16(*r);
    for (uint16_t* group : {v.SPT, v.GPLT, v.JPLT})
        for (int i = 0; i < 4; ++i)
            a.u16(group[i]);
    a.u16(v.BKCOL);
}
