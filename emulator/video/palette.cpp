#include "video/palette.h"

#include <cmath>

#include "core/vip_registers.h"

LevelTable paletteLevels(PaletteKind kind, int n, const VipRegisters& registers, bool fixedShades) {
    if (fixedShades) return {0, 85, 170, 255};
    const auto A = static_cast<uint8_t>(registers.BRTA);
    const auto B = static_cast<uint8_t>(registers.BRTB);
    const auto C = static_cast<uint8_t>(registers.BRTC);
    // Byte 0 is the layer's transparent value, so no opaque shade may land on it: shade 0
    // is 1 or 2, and every computed level that wraps to 0 is lifted to 1 (a black pixel
    // of a world must still hide the worlds behind it).
    auto opaque = [](unsigned v) { return static_cast<uint8_t>((v & 0xFF) ? v & 0xFF : 1); };
    const uint8_t level[4] = {
        static_cast<uint8_t>(kind == PaletteKind::Background ? 1 : 2),
        opaque(2u * A),
        opaque(2u * B),
        opaque(2u * (B + C)),
    };
    const uint16_t* palettes = kind == PaletteKind::Background ? registers.GPLT : registers.JPLT;
    const auto P = static_cast<uint8_t>(palettes[n & 3]);
    return {0, level[(P >> 2) & 3], level[(P >> 4) & 3], level[P >> 6]};
}

RowLevels expandLevels(const LevelTable& levels) {
    RowLevels rows;
    for (uint32_t b = 0; b < 256; ++b)
        rows.quad[b] = levels[b & 3] | levels[(b >> 2) & 3] << 8 | levels[(b >> 4) & 3] << 16 |
                       static_cast<uint32_t>(levels[b >> 6]) << 24;
    return rows;
}

uint8_t brightnessRed(int b, int i) {
    if (b == 0) return static_cast<uint8_t>(i);
    // In floating point throughout: a stored setting outside -5..5 must not overflow.
    const double d = 1.0 + 0.5 * std::fabs(static_cast<double>(b));
    double v = b > 0 ? i * d : i / d;
    if (v > 254.0) v = 255.0;
    return static_cast<uint8_t>(v);
}

void applyBrightness(ColourTable& table, int b) {
    for (int i = 0; i < 256; ++i)
        table[i] = RgbQuad{0, 0, brightnessRed(b, i), 0};
}
