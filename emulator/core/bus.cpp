#include "core/bus.h"

#include "core/hardware.h"
#include "core/vip_registers.h"

MemoryMap memoryMap;
SoundNotifications* soundNotifications = nullptr;
bool soundOption = false;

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

template <int W> inline uint32_t ioRead(const IoRegion& io, uint32_t address) {
    if constexpr (W == 1)
        return io.readByte(address);
    else if constexpr (W == 2)
        return io.readHalfword(address);
    else
        return io.readWord(address);
}

template <int W> inline void ioWrite(const IoRegion& io, uint32_t address, uint32_t v) {
    if constexpr (W == 1)
        io.writeByte(address, static_cast<uint8_t>(v));
    else if constexpr (W == 2)
        io.writeHalfword(address, static_cast<uint16_t>(v));
    else
        io.writeWord(address, v);
}

inline bool inside(uint32_t address, uint32_t first, uint32_t last) {
    return address >= first && address <= last;
}

// The block's offset within its 1,536 bytes. Masking with 0x5FF instead would fold
// 0x200-0x3FF onto 0x000-0x1FF: the last two sample tables could never be written and the
// upload trigger would overwrite a sample of table 1.
inline uint32_t soundOffset(uint32_t address) {
    return address & 0x7FF;
}

constexpr uint32_t kCharacterMirrorFirst = 0x00078000;
constexpr uint32_t kCharacterMirrorLast = 0x0007FFFF;
constexpr uint32_t kTableUploadTrigger = 0x2FC;

// Rare path: only byte writes into the sound block reach it.
void notifySound(uint32_t offset) {
    SoundNotifications* sound = soundNotifications;
    if (!sound) return;
    const uint8_t* block = memoryMap.soundBlock.storage;
    if (offset == kTableUploadTrigger) {
        if (!soundOption) return;
        for (int t = 0; t < 6; ++t) {
            uint8_t samples[32];
            for (int i = 0; i < 32; ++i)
                samples[i] = block[0x80 * t + 4 * i];
            sound->uploadTable(t, samples);
        }
        return;
    }
    if (offset < 0x40C || (offset - 0x40C) % 0x40 != 0) return;
    const uint32_t n = (offset - 0x40C) / 0x40;
    if (n > 5) return;
    const uint32_t base = 0x40 * n;
    sound->startChannel(static_cast<int>(n), block[0x418 + base],
                        static_cast<uint16_t>(block[0x40C + base] * 256 + block[0x408 + base]),
                        block[0x404 + base]);
}

template <int W> inline uint32_t busRead(uint32_t address) {
    const MemoryMap& m = memoryMap;
    address &= 0x07FFFFFFu & ~static_cast<uint32_t>(W - 1);
    switch (address >> 24) {
    case 0:
        if (address <= m.videoMemory.last) return get<W>(m.videoMemory.storage + address);
        if (inside(address, m.videoRegisters.first, m.videoRegisters.last))
            return ioRead<W>(m.videoRegisters, address);
        if (inside(address, kCharacterMirrorFirst, kCharacterMirrorLast))
            return get<W>(m.videoMemory.storage + characterMirrorOffset(address));
        return 0;
    case 1:
        if (address <= m.soundBlock.last)
            return get<W>(m.soundBlock.storage + soundOffset(address));
        return 0;
    case 2: return ioRead<W>(m.hardwareRegisters, address);
    case 5: return get<W>(m.workRam.storage + (address & 0xFFFF));
    case 6: return get<W>(m.cartridgeRam.storage + (address & 0x7FFF));
    case 7:
        // Sizes are whole KiB, so an aligned offset under the mask never runs past the end.
        if (!m.image.bytes) return 0;
        return get<W>(m.image.bytes + (address & (m.image.size - 1)));
    default: return 0;
    }
}

template <int W> inline void busWrite(uint32_t address, uint32_t value) {
    const MemoryMap& m = memoryMap;
    address &= 0x07FFFFFFu & ~static_cast<uint32_t>(W - 1);
    switch (address >> 24) {
    case 0:
        if (address <= m.videoMemory.last)
            put<W>(m.videoMemory.storage + address, value);
        else if (inside(address, m.videoRegisters.first, m.videoRegisters.last))
            ioWrite<W>(m.videoRegisters, address, value);
        else if (inside(address, kCharacterMirrorFirst, kCharacterMirrorLast))
            put<W>(m.videoMemory.storage + characterMirrorOffset(address), value);
        return;
    case 1:
        if (address <= m.soundBlock.last) {
            put<W>(m.soundBlock.storage + soundOffset(address), value);
            if constexpr (W == 1) notifySound(soundOffset(address));
        }
        return;
    case 2: ioWrite<W>(m.hardwareRegisters, address, value); return;
    case 5: put<W>(m.workRam.storage + (address & 0xFFFF), value); return;
    case 6: put<W>(m.cartridgeRam.storage + (address & 0x7FFF), value); return;
    default: return; // the image is read-only; areas 3 and 4 hold nothing
    }
}

} // namespace

void buildMemoryMap() {
    MemoryMap& m = memoryMap;
    if (m.videoMemory.storage) return; // built once, lives as long as the program
    m.image = {0x07000000, nullptr, 0};
    m.videoMemory = {0x00000000, 0x0003FFFF, new uint8_t[kVideoMemorySize]};
    m.videoRegisters = {0x00040000,      0x0005FFFF,       vipReadByte, vipWriteByte,
                        vipReadHalfword, vipWriteHalfword, vipReadWord, vipWriteWord};
    m.soundBlock = {0x01000000, 0x010005FF, new uint8_t[kSoundBlockSize]};
    m.workRam = {0x05000000, 0x0500FFFF, new uint8_t[kWorkRamSize]};
    m.cartridgeRam = {0x06000000, 0x06007FFF, new uint8_t[kCartridgeRamSize]};
    m.hardwareRegisters = {0x02000000,        0x02FFFFFF,           hardwareReadByte,
                           hardwareWriteByte, hardwareReadHalfword, hardwareWriteHalfword,
                           hardwareReadWord,  hardwareWriteWord};
}

uint8_t readByte(uint32_t address) {
    return static_cast<uint8_t>(busRead<1>(address));
}
uint16_t readHalfword(uint32_t address) {
    return static_cast<uint16_t>(busRead<2>(address));
}
uint32_t readWord(uint32_t address) {
    return busRead<4>(address);
}
void writeByte(uint32_t address, uint8_t value) {
    busWrite<1>(address, value);
}
void writeHalfword(uint32_t address, uint16_t value) {
    busWrite<2>(address, value);
}
void writeWord(uint32_t address, uint32_t value) {
    busWrite<4>(address, value);
}
