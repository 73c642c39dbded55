// The console's address space: 27-bit decode, eight areas of 16 MiB, little-endian storage.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

template <typename T> constexpr T byteswap(T v) {
    T r = 0;
    for (unsigned i = 0; i < sizeof v; ++i)
        r = static_cast<T>((r << 8) | ((v >> (8 * i)) & 0xFF));
    return r;
}

struct MemoryRegion {
    uint32_t first;
    uint32_t last; // inclusive
    uint8_t* storage;
};

struct IoRegion {
    uint32_t first;
    uint32_t last; // inclusive
    uint8_t (*readByte)(uint32_t address);
    void (*writeByte)(uint32_t address, uint8_t value);
    uint16_t (*readHalfword)(uint32_t address);
    void (*writeHalfword)(uint32_t address, uint16_t value);
    uint32_t (*readWord)(uint32_t address);
    void (*writeWord)(uint32_t address, uint32_t value);
};

// The cartridge image entry: read-only, mirrored by AND (size - 1).
struct ImageRegion {
    uint32_t first;
    const uint8_t* bytes; // nullptr while no image is loaded
    uint32_t size;
};

struct MemoryMap {
    ImageRegion image;
    MemoryRegion videoMemory;   // 0x00000000-0x0003FFFF
    IoRegion videoRegisters;    // 0x00040000-0x0005FFFF
    MemoryRegion soundBlock;    // 0x01000000-0x010005FF
    MemoryRegion workRam;       // 0x05000000-0x0500FFFF
    MemoryRegion cartridgeRam;  // 0x06000000-0x06007FFF
    IoRegion hardwareRegisters; // 0x02000000-0x02FFFFFF
};

inline constexpr uint32_t kVideoMemorySize = 0x40000;
inline constexpr uint32_t kSoundBlockSize = 0x600;
inline constexpr uint32_t kWorkRamSize = 0x10000;
inline constexpr uint32_t kCartridgeRamSize = 0x8000;

extern MemoryMap memoryMap;

// Allocates the storage once; later calls keep it. The storage is not cleared here.
void buildMemoryMap();

// Byte writes into the sound block tell the sound unit about table uploads and note starts.
class SoundNotifications {
  public:
    virtual ~SoundNotifications() = default;
    virtual void uploadTable(int table, const uint8_t* samples) = 0; // 32 samples
    virtual void startChannel(int channel, uint8_t tableSelect, uint16_t frequency,
                              uint8_t level) = 0;
};
// nullptr: nobody listens. soundOption is the "Sound" option as read when emulation starts.
extern SoundNotifications* soundNotifications;
extern bool soundOption;

uint8_t readByte(uint32_t address);
uint16_t readHalfword(uint32_t address);
uint32_t readWord(uint32_t address);
void writeByte(uint32_t address, uint8_t value);
void writeHalfword(uint32_t address, uint16_t value);
void writeWord(uint32_t address, uint32_t value);

// Video memory offset of a character-mirror address (0x00078000-0x0007FFFF).
inline uint32_t characterMirrorOffset(uint32_t address) {
    return 0x6000 + ((address >> 13) & 3) * 0x8000 + (address & 0x1FFF);
}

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
