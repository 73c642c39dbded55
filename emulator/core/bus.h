// The console's address space: 27-bit decode, eight areas of 16 MiB, little-endian storage.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "core/cycles.h"

template <typename T> constexpr T byteswap(T v) {
    T r = 0;
    for (unsigned i = 0; i < sizeof v; ++i)
        r = static_cast<T>((r << 8) | ((v >> (8 * i)) & 0xFF));
    return r;
}

inline constexpr uint32_t kVideoMemorySize = 0x40000;
inline constexpr uint32_t kSoundBlockSize = 0x600;
inline constexpr uint32_t kWorkRamSize = 0x10000;
inline constexpr uint32_t kCartridgeRamSize = 0x8000;

struct Console;

// Every access goes to the console given. Widths are aligned by clearing the low address
// bits; bits 27-31 are not decoded.
uint8_t readByte(Console& console, uint32_t address);
uint16_t readHalfword(Console& console, uint32_t address);
uint32_t readWord(Console& console, uint32_t address);
void writeByte(Console& console, uint32_t address, uint8_t value);
void writeHalfword(Console& console, uint32_t address, uint16_t value);
void writeWord(Console& console, uint32_t address, uint32_t value);

// Video memory offset of a character-mirror address (0x00078000-0x0007FFFF).
inline uint32_t characterMirrorOffset(uint32_t address) {
    return 0x6000 + ((address >> 13) & 3) * 0x8000 + (address & 0x1FFF);
}

// The address an access of `width` bytes decodes: 27 bits, the low bits cleared to the width.
constexpr uint32_t busAddress(uint32_t address, uint32_t width) {
    return address & 0x07FFFFFFu & ~(width - 1);
}

// The areas of the address space.
enum class Area : uint8_t {
    Nothing,           // reads 0, ignores writes
    VideoMemory,       // 0x00000000-0x0003FFFF, and the character mirror 0x00078000-0x0007FFFF
    VideoRegisters,    // 0x00040000-0x0005FFFF
    SoundBlock,        // 0x01000000-0x010005FF
    HardwareRegisters, // 0x02000000-0x02FFFFFF
    WorkRam,           // 0x05000000-0x05FFFFFF, 64 KiB mirrored
    CartridgeRam,      // 0x06000000-0x06FFFFFF, 32 KiB mirrored
    Image,             // 0x07000000-0x07FFFFFF, the image mirrored by AND (size - 1)
};

struct Place {
    Area area;
    uint32_t offset; // inside the area's storage; the address itself for register files
};

// The one address decoder: the bus, the processor's load/store path and its instruction
// fetch all ask it where a bus address (see busAddress) lands. imageSize is 0 while no image
// is loaded.
inline Place decodeAddress(uint32_t a, uint32_t imageSize) {
    // Work RAM, video memory, the video and the hardware registers by compares before the
    // switch's jump: most loads and stores of game code go there, and predicted branches are
    // cheaper than an indirect jump.
    if ((a >> 24) == 5) [[likely]]
        return {Area::WorkRam, a & 0xFFFF};
    if (a <= 0x0003FFFF) return {Area::VideoMemory, a};
    if (a <= 0x0005FFFF) return {Area::VideoRegisters, a};
    if ((a >> 24) == 2) return {Area::HardwareRegisters, a};
    // The rest of the map; the areas answered above do not reach the switch.
    switch (a >> 24) {
    case 0:
        if (a >= 0x00078000 && a <= 0x0007FFFF)
            return {Area::VideoMemory, characterMirrorOffset(a)};
        return {Area::Nothing, 0};
    case 1:
        // The block's offset within its 1,536 bytes. Masking with 0x5FF instead would fold
        // 0x200-0x3FF onto 0x000-0x1FF: the fifth waveform and the modulation table could
        // never be written.
        if (a <= 0x010005FF) return {Area::SoundBlock, a & 0x7FF};
        return {Area::Nothing, 0};
    case 6: return {Area::CartridgeRam, a & 0x7FFF};
    case 7:
        // Sizes are whole KiB, so an aligned offset under the mask never runs past the end.
        if (imageSize == 0) return {Area::Nothing, 0};
        return {Area::Image, a & (imageSize - 1)};
    default: return {Area::Nothing, 0}; // areas 3 and 4 hold nothing
    }
}

// Wait states of one processor access of `width` bytes at a place. The cartridge's ROM and
// RAM sit on its 16-bit bus, whose waits WCR selects (bit 0 the ROM, bit 1 the RAM: one wait
// a transfer instead of two), and a word takes two transfers; the console's own memories and
// registers answer without waits.
inline uint32_t accessWaits(uint8_t wcr, Area area, uint32_t width) {
    uint32_t fastBit;
    if (area == Area::Image)
        fastBit = 0x01;
    else if (area == Area::CartridgeRam)
        fastBit = 0x02;
    else
        return 0;
    const uint32_t waits = wcr & fastBit ? kCartridgeWaitsFast : kCartridgeWaitsSlow;
    return width == 4 ? 2 * waits : waits;
}

// A word the processor reads or writes through the bus as an instruction's data (CAXI, the
// bit strings): the clock takes the access's wait states.
uint32_t processorReadWord(Console& console, uint32_t address);
void processorWriteWord(Console& console, uint32_t address, uint32_t value);

// The bus's access at a place the caller has decoded already (the processor's load and
// store path), so no access is decoded twice. address is the bus address of that place.
uint32_t readAt(Console& console, Place place, uint32_t address, uint32_t width);
void writeAt(Console& console, Place place, uint32_t address, uint32_t width, uint32_t value);

// Little-endian loads and stores on console storage, whatever the host's byte order.
template <typename T> inline T loadLE(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big) v = byteswap(v);
    return v;
}
template <typename T> inline void storeLE(uint8_t* p, T v) {
    if constexpr (std::endian::native == std::endian::big) v = byteswap(v);
    std::memcpy(p, &v, sizeof v);
}
inline uint16_t load16(const uint8_t* p) {
    return loadLE<uint16_t>(p);
}
inline uint32_t load32(const uint8_t* p) {
    return loadLE<uint32_t>(p);
}
inline void store16(uint8_t* p, uint16_t v) {
    storeLE(p, v);
}
inline void store32(uint8_t* p, uint32_t v) {
    storeLE(p, v);
}
