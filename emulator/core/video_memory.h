// The 256 KiB video memory block as the drawing process and the renderer read it. Every
// location handed out here is an offset inside the block, so a reader can never leave it.
#pragma once

#include <cstdint>
#include <optional>

#include "core/bus.h"
#include "core/vip_drawing.h"

inline constexpr uint32_t kFrameBuffer0 = kLeftFrameBufferAt[0];       // left frame buffer 0
inline constexpr uint32_t kRightFrameBuffer0 = kRightFrameBufferAt[0]; // right frame buffer 0
inline constexpr uint32_t kFrameBufferColumns = 384;                   // 64 bytes per column
inline constexpr uint32_t kBgMapBase = 0x20000;                        // also the H-bias table base
inline constexpr uint32_t kBgMapSegmentSize = 0x2000;                  // 64 x 64 entries of 16 bits
inline constexpr uint32_t kBgMapSegmentCount = 14;
inline constexpr uint32_t kWorldTable = 0x3D800; // 32 entries of 32 bytes
inline constexpr uint32_t kWorldCount = 32;
inline constexpr uint32_t kObjectTable = 0x3E000; // 1024 entries of 8 bytes
inline constexpr uint32_t kObjectCount = 1024;
inline constexpr uint32_t kCharacterCount = 2048; // 16 bytes each, in four blocks

// Locations inside the block; nothing when the number is out of range.
inline std::optional<uint32_t> characterAt(uint32_t n) {
    constexpr uint32_t blocks[4] = {0x06000, 0x0E000, 0x16000, 0x1E000};
    if (n >= kCharacterCount) return std::nullopt;
    return blocks[(n >> 9) & 3] + (n & 0x1FF) * 16;
}
std::optional<uint32_t> bgMapSegmentAt(uint32_t n);
std::optional<uint32_t> worldAt(uint32_t n);
std::optional<uint32_t> objectAt(uint32_t n);

// The low `bits` of v as a signed number: the fields of the world table are 10 to 15 bits wide.
inline int32_t signExtend(uint32_t v, int bits) {
    const int shift = 32 - bits;
    return static_cast<int32_t>(v << shift) >> shift;
}

// The halfword at an offset; offsets at or beyond the end of the block read 0.
inline uint16_t videoHalfword(const uint8_t* vram, uint32_t offset) {
    return offset <= kVideoMemorySize - 2 ? load16(vram + offset) : 0;
}

// Modes of a world, bits 13-12 of its header.
enum class WorldMode { Normal = 0, HBias = 1, Affin = 2, Obj = 3 };

// One world attribute entry, decoded. Signed fields are sign-extended. GP and MP are the
// parallax: subtracted from GX and MX for the left eye, added for the right.
struct WorldAttributes {
    uint16_t header;
    int32_t GX, GP, GY, MX, MP, MY;
    uint32_t W, H, PARAM_BASE;

    bool LON() const { return header & 0x8000; }
    bool RON() const { return header & 0x4000; }
    bool END() const { return header & 0x0040; }
    WorldMode mode() const { return static_cast<WorldMode>((header >> 12) & 3); }
    uint32_t mapBase() const { return header & 0x0F; }
};

WorldAttributes readWorld(const uint8_t* vram, uint32_t world);

// One object attribute entry, decoded.
struct ObjectAttributes {
    int32_t JX, JY;
    uint16_t flags;     // halfword 1: JLON bit 15, JRON bit 14, JP bits 9-0
    uint16_t character; // halfword 3: palette, flips, character number

    bool LON() const { return flags & 0x8000; }
    bool RON() const { return flags & 0x4000; }
    // Parallax, a signed 10-bit field: x is JX - JP for the left eye, JX + JP for the right.
    int32_t JP() const { return static_cast<int32_t>(static_cast<uint32_t>(flags) << 22) >> 22; }
    uint32_t palette() const { return character >> 14; }
    bool hflip() const { return character & 0x2000; }
    bool vflip() const { return character & 0x1000; }
    uint32_t number() const { return character & 0x7FF; }
};

ObjectAttributes readObject(const uint8_t* vram, uint32_t object);

// The 2-bit shade of a frame buffer (left frame buffer 0 unless told) at column c (0-383),
// row y (0-255).
inline unsigned frameBufferPixel(const uint8_t* vram, uint32_t c, uint32_t y,
                                 uint32_t buffer = kFrameBuffer0) {
    const uint16_t h = load16(vram + buffer + 64 * c + 2 * (y >> 3));
    return (h >> (2 * (y & 7))) & 3;
}
