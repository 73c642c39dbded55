// The 512 x 512 byte layer the renderer draws into, kept as an 8-bit device-independent
// bitmap: header, 256-entry colour table and bottom-up pixel rows, so the upload reads
// exactly the memory layout the desktop's bitmap calls expect.
#pragma once

#include <array>
#include <cstdint>

#include "korrin/korrin.h"

inline constexpr int kLayerSize = 512;
using korrin::kScreenHeight;
using korrin::kScreenWidth;

// Rectangles in signed pixels, right and bottom exclusive.
struct Rect {
    int32_t left, top, right, bottom;

    int32_t width() const { return right - left; }
    int32_t height() const { return bottom - top; }
    bool empty() const { return right <= left || bottom <= top; }
    // Wholly inside a surface of w x h pixels.
    bool inside(int32_t w, int32_t h) const {
        return left >= 0 && top >= 0 && right <= w && bottom <= h;
    }
    bool operator==(const Rect&) const = default;
};

struct RgbQuad {
    uint8_t rgbBlue;
    uint8_t rgbGreen;
    uint8_t rgbRed;
    uint8_t rgbReserved;
};

struct BitmapInfoHeader {
    uint32_t biSize = 40;
    int32_t biWidth = kLayerSize;
    int32_t biHeight = kLayerSize; // positive: bottom-up rows
    uint16_t biPlanes = 1;
    uint16_t biBitCount = 8;
    uint32_t biCompression = 0; // uncompressed
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 256;
    uint32_t biClrImportant = 256;
};

using ColourTable = std::array<RgbQuad, 256>;

// 256 KiB of pixels: allocate on the heap.
struct LayerBitmap {
    BitmapInfoHeader header;
    ColourTable colours{};
    std::array<uint8_t, kLayerSize * kLayerSize> pixels{};

    // Row y counted from the top; the first 512 bytes of pixels are the bottom row.
    uint8_t* row(int y) { return pixels.data() + (kLayerSize - 1 - y) * kLayerSize; }
    const uint8_t* row(int y) const { return pixels.data() + (kLayerSize - 1 - y) * kLayerSize; }
    uint8_t& at(int x, int y) { return row(y)[x]; }
    uint8_t at(int x, int y) const { return row(y)[x]; }
};
