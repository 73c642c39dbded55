#include "host/surfaces/surface.h"

#include <algorithm>
#include <cstring>

Surface::Surface(int width, int height)
    : width_(std::max(width, 0)), height_(std::max(height, 0)),
      pixels_(static_cast<size_t>(width_) * height_, kBlack) {}

void Surface::fill(uint32_t colour) {
    std::fill(pixels_.begin(), pixels_.end(), colour);
}

namespace {

// The source pixel unless it is black. Without a branch: layer pixels are noise to a
// branch predictor.
inline uint32_t keyed(uint32_t source, uint32_t destination) {
    const uint32_t keep = 0u - static_cast<uint32_t>((source & 0xFFFFFF) != kBlack);
    return (source & keep) | (destination & ~keep);
}

bool usable(const Rect& r, const Surface& s) {
    return !r.empty() && r.inside(s.width(), s.height());
}

template <bool Keyed>
bool blit(Surface& destination, const Rect& d, const Surface& source, const Rect& s) {
    if (!usable(d, destination) || !usable(s, source)) return false;
    const int32_t dw = d.width(), dh = d.height(), sw = s.width(), sh = s.height();
    for (int32_t y = 0; y < dh; ++y) {
        const uint32_t* in = source.row(s.top + static_cast<int32_t>(int64_t{y} * sh / dh));
        uint32_t* out = destination.row(d.top + y) + d.left;
        if (dw == sw) {
            in += s.left;
            for (int32_t x = 0; x < dw; ++x) {
                const uint32_t c = in[x];
                out[x] = Keyed ? keyed(c, out[x]) : c;
            }
        } else {
            for (int32_t x = 0; x < dw; ++x) {
                const uint32_t c = in[s.left + static_cast<int32_t>(int64_t{x} * sw / dw)];
                out[x] = Keyed ? keyed(c, out[x]) : c;
            }
        }
    }
    return true;
}

} // namespace

bool keyedCopy(Surface& destination, const Rect& d, const Surface& source, const Rect& s) {
    return blit<true>(destination, d, source, s);
}

bool stretchCopy(Surface& destination, const Rect& d, const Surface& source, const Rect& s) {
    return blit<false>(destination, d, source, s);
}

bool bitmapColours(const LayerBitmap& bitmap, uint32_t (&colours)[256]) {
    const BitmapInfoHeader& h = bitmap.header;
    if (h.biWidth != kLayerSize || (h.biHeight != kLayerSize && h.biHeight != -kLayerSize) ||
        h.biPlanes != 1 || h.biBitCount != 8 || h.biCompression != 0 || h.biClrUsed > 256)
        return false;
    // biClrUsed 0 means a full table; entries past the used ones are black.
    const uint32_t used = h.biClrUsed ? h.biClrUsed : 256;
    for (uint32_t i = 0; i < 256; ++i) {
        const RgbQuad& q = bitmap.colours[i];
        colours[i] = i < used ? rgb(q.rgbRed, q.rgbGreen, q.rgbBlue) : kBlack;
    }
    return true;
}

namespace {

const uint8_t* bitmapRow(const LayerBitmap& bitmap, int y) {
    const int stored = bitmap.header.biHeight > 0 ? kLayerSize - 1 - y : y;
    return bitmap.pixels.data() + stored * kLayerSize;
}

} // namespace

bool uploadBitmap(Surface& destination, const LayerBitmap& bitmap) {
    uint32_t colours[256];
    if (!bitmapColours(bitmap, colours)) return false;
    const int width = std::min(kLayerSize, destination.width());
    const int height = std::min(kLayerSize, destination.height());
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = bitmapRow(bitmap, y);
        uint32_t* out = destination.row(y);
        for (int x = 0; x < width; ++x)
            out[x] = colours[in[x]];
    }
    return true;
}

namespace {

// Rectangles of one size, the source inside the layer and the destination usable.
bool copyableFromBitmap(const Surface& destination, const Rect& d, const Rect& s) {
    return usable(d, destination) && !s.empty() && s.inside(kLayerSize, kLayerSize) &&
           d.width() == s.width() && d.height() == s.height();
}

} // namespace

bool copyFromBitmap(Surface& destination, const Rect& d, const LayerBitmap& bitmap,
                    const uint32_t (&colours)[256], const Rect& s) {
    if (!copyableFromBitmap(destination, d, s)) return false;
    for (int32_t y = 0; y < s.height(); ++y) {
        const uint8_t* in = bitmapRow(bitmap, s.top + y) + s.left;
        uint32_t* out = destination.row(d.top + y) + d.left;
        for (int32_t x = 0; x < s.width(); ++x)
            out[x] = colours[in[x]];
    }
    return true;
}

bool keyedCopyFromBitmap(Surface& destination, const Rect& d, const LayerBitmap& bitmap,
                         const uint32_t (&colours)[256], const Rect& s) {
    if (!copyableFromBitmap(destination, d, s)) return false;
    const int32_t w = s.width();
    // Runs of eight transparent bytes are skipped whole when byte 0 is black, which the
    // brightness table always makes it.
    const bool zeroIsKey = (colours[0] & 0xFFFFFF) == kBlack;
    // Per byte: all ones where its colour is drawn, 0 where it is the black key. A table
    // rather than a comparison keeps the compiler from turning the select into a branch,
    // and layer bytes are noise to a branch predictor.
    uint32_t keep[256];
    uint32_t drawn[256];
    for (int i = 0; i < 256; ++i) {
        keep[i] = (colours[i] & 0xFFFFFF) != kBlack ? 0xFFFFFFFF : 0;
        drawn[i] = colours[i] & keep[i];
    }
    for (int32_t y = 0; y < s.height(); ++y) {
        const uint8_t* in = bitmapRow(bitmap, s.top + y) + s.left;
        uint32_t* out = destination.row(d.top + y) + d.left;
        int32_t x = 0;
        if (zeroIsKey) {
            for (; x + 8 <= w; x += 8) {
                uint64_t eight;
                std::memcpy(&eight, in + x, 8);
                if (eight == 0) continue;
                for (int32_t k = x; k < x + 8; ++k)
                    out[k] = drawn[in[k]] | (out[k] & ~keep[in[k]]);
            }
        }
        for (; x < w; ++x)
            out[x] = drawn[in[x]] | (out[x] & ~keep[in[x]]);
    }
    return true;
}
