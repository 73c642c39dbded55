// Software surfaces in place of the display hardware's: W x H pixels of 32 bits,
// 0x00RRGGBB, rows top-down.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "video/layer.h"

inline constexpr uint32_t kBlack = 0x000000;

inline constexpr uint32_t rgb(uint8_t r, uint8_t g, uint8_t b) {
    return (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
}
inline constexpr uint8_t redOf(uint32_t c) {
    return static_cast<uint8_t>(c >> 16);
}

class Surface {
  public:
    Surface(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    uint32_t* row(int y) { return pixels_.data() + static_cast<size_t>(y) * width_; }
    const uint32_t* row(int y) const { return pixels_.data() + static_cast<size_t>(y) * width_; }
    uint32_t pixel(int x, int y) const { return row(y)[x]; }
    Rect bounds() const { return {0, 0, width_, height_}; }

    void fill(uint32_t colour);

  private:
    int width_;
    int height_;
    std::vector<uint32_t> pixels_;
};

// Blits. Each copies nothing and returns false when a rectangle is empty or not wholly
// inside its surface. Rectangles of different sizes are scaled (nearest pixel).

// Source pixels of colour black are left out.
bool keyedCopy(Surface& destination, const Rect& d, const Surface& source, const Rect& s);
bool stretchCopy(Surface& destination, const Rect& d, const Surface& source, const Rect& s);

// Draws an 8-bit bitmap through its colour table at (0, 0) of the surface, honouring the
// header's row order; false when the header describes anything else.
bool uploadBitmap(Surface& destination, const LayerBitmap& bitmap);

// The bitmap's colour table as surface pixels; false for a header uploadBitmap refuses.
bool bitmapColours(const LayerBitmap& bitmap, uint32_t (&colours)[256]);

// keyedCopy from the surface that uploadBitmap would make of the bitmap, without making it:
// each source pixel goes through the colours on the way. Rectangles of one size only.
bool keyedCopyFromBitmap(Surface& destination, const Rect& d, const LayerBitmap& bitmap,
                         const uint32_t (&colours)[256], const Rect& s);
// The same with every pixel copied, black included.
bool copyFromBitmap(Surface& destination, const Rect& d, const LayerBitmap& bitmap,
                    const uint32_t (&colours)[256], const Rect& s);
