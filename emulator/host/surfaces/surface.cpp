#include "host/surfaces/surface.h"

#include <algorithm>

Surface::Surface(int width, int height)
    : width_(std::max(width, 0)), height_(std::max(height, 0)),
      pixels_(static_cast<size_t>(width_) * height_, kBlack) {}

void Surface::fill(uint32_t colour) {
    std::fill(pixels_.begin(), pixels_.end(), colour);
}

namespace {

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
                if (!Keyed || (c & 0xFFFFFF) != kBlack) out[x] = c;
            }
        } else {
            for (int32_t x = 0; x < dw; ++x) {
                const uint32_t c = in[s.left + static_cast<int32_t>(int64_t{x} * sw / dw)];
                if (!Keyed || (c & 0xFFFFFF) != kBlack) out[x] = c;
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

bool uploadBitmap(Surface& destination, const LayerBitmap& bitmap) {
    const BitmapInfoHeader& h = bitmap.header;
    if (h.biWidth != kLayerSize || (h.biHeight != kLayerSize && h.biHeight != -kLayerSize) ||
        h.biPlanes != 1 || h.biBitCount != 8 || h.biCompression != 0 || h.biClrUsed > 256)
        return false;
    // biClrUsed 0 means a full table; entries past the used ones are black.
    const uint32_t used = h.biClrUsed ? h.biClrUsed : 256;
    uint32_t colours[256] = {};
    for (uint32_t i = 0; i < used; ++i) {
        const RgbQuad& q = bitmap.colours[i];
        colours[i] = rgb(q.rgbRed, q.rgbGreen, q.rgbBlue);
    }
    const bool bottomUp = h.biHeight > 0;
    const int width = std::min(kLayerSize, destination.width());
    const int height = std::min(kLayerSize, destination.height());
    for (int y = 0; y < height; ++y) {
        const int stored = bottomUp ? kLayerSize - 1 - y : y;
        const uint8_t* in = bitmap.pixels.data() + stored * kLayerSize;
        uint32_t* out = destination.row(y);
        for (int x = 0; x < width; ++x)
            out[x] = colours[in[x]];
    }
    return true;
}
