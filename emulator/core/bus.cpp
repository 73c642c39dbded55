#include "core/bus.h"

#include "core/interrupts.h"

#include "core/console.h"
#include "core/register_files.h"
#include "core/sound_unit.h"

namespace {

template <int W> inline uint32_t get(const uint8_t* p) {
    if constexpr (W == 1)
        return *p;
    else if constexpr (W == 2)
        return load16(p);
    else
        return load32(p);
}

template <int W> inline void put(uint8_t* p, uint32_t v) {
    if constexpr (W == 1)
        *p = static_cast<uint8_t>(v);
    else if constexpr (W == 2)
        store16(p, static_cast<uint16_t>(v));
    else
        store32(p, v);
}

template <int W> inline uint32_t busReadAt(Console& c, Place p, uint32_t address) {
    switch (p.area) {
    case Area::VideoMemory: return get<W>(c.videoMemory + p.offset);
    case Area::VideoRegisters: return videoRegisterRead<W>(c, address);
    case Area::SoundBlock: return get<W>(c.soundBlock + p.offset);
    case Area::HardwareRegisters: return hardwareRead<W>(c, address);
    case Area::WorkRam: return get<W>(c.workRam + p.offset);
    case Area::CartridgeRam: return get<W>(c.cartridgeRam + p.offset);
    case Area::Image: return get<W>(c.image.get() + p.offset);
    case Area::Nothing: break;
    }
    return 0;
}

template <int W> inline uint32_t busRead(Console& c, uint32_t address) {
    address = busAddress(address, W);
    return busReadAt<W>(c, decodeAddress(address, c.imageSize), address);
}

template <int W> inline void busWriteAt(Console& c, Place p, uint32_t address, uint32_t value) {
    switch (p.area) {
    case Area::VideoMemory: put<W>(c.videoMemory + p.offset, value); return;
    case Area::VideoRegisters:
        videoRegisterWrite<W>(c, address, value);
        interruptCheck(c); // INTENB may have opened a request
        return;
    case Area::SoundBlock: soundWrite(c, p.offset, W, value); return;
    case Area::HardwareRegisters: hardwareWrite<W>(c, address, value); return;
    case Area::WorkRam: put<W>(c.workRam + p.offset, value); return;
    case Area::CartridgeRam: put<W>(c.cartridgeRam + p.offset, value); return;
    case Area::Image: // read-only
    case Area::Nothing: return;
    }
}

template <int W> inline void busWrite(Console& c, uint32_t address, uint32_t value) {
    address = busAddress(address, W);
    busWriteAt<W>(c, decodeAddress(address, c.imageSize), address, value);
}

} // namespace

uint32_t readAt(Console& c, Place place, uint32_t address, uint32_t width) {
    if (width == 1) return busReadAt<1>(c, place, address);
    if (width == 2) return busReadAt<2>(c, place, address);
    return busReadAt<4>(c, place, address);
}
void writeAt(Console& c, Place place, uint32_t address, uint32_t width, uint32_t value) {
    if (width == 1)
        busWriteAt<1>(c, place, address, value);
    else if (width == 2)
        busWriteAt<2>(c, place, address, value);
    else
        busWriteAt<4>(c, place, address, value);
}

uint8_t readByte(Console& c, uint32_t address) {
    return static_cast<uint8_t>(busRead<1>(c, address));
}
uint16_t readHalfword(Console& c, uint32_t address) {
    return static_cast<uint16_t>(busRead<2>(c, address));
}
uint32_t readWord(Console& c, uint32_t address) {
    return busRead<4>(c, address);
}
void writeByte(Console& c, uint32_t address, uint8_t value) {
    busWrite<1>(c, address, value);
}
void writeHalfword(Console& c, uint32_t address, uint16_t value) {
    busWrite<2>(c, address, value);
}
void writeWord(Console& c, uint32_t address, uint32_t value) {
    busWrite<4>(c, address, value);
}

uint32_t processorReadWord(Console& c, uint32_t address) {
    address = busAddress(address, 4);
    const Place place = decodeAddress(address, c.imageSize);
    c.clock.cycles += accessWaits(c.waits.WCR, place.area, 4);
    return busReadAt<4>(c, place, address);
}

void processorWriteWord(Console& c, uint32_t address, uint32_t value) {
    address = busAddress(address, 4);
    const Place place = decodeAddress(address, c.imageSize);
    c.clock.cycles += accessWaits(c.waits.WCR, place.area, 4);
    busWriteAt<4>(c, place, address, value);
}
