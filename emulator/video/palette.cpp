#include "video/palette.h"

#include <cmath>

ShadeLevels shadeLevels(const std::array<uint8_t, 3>& brightness, unsigned repeat) {
    // An emission longer than 127 steps looks no brighter; each repeat emits once more.
    const unsigned times = repeat + 1;
    auto level = [times](unsigned v) {
        const unsigned lit = (v > 127 ? 255 : 2 * v) * times;
        return static_cast<uint8_t>(lit > 255 ? 255 : lit);
    };
    const unsigned A = brightness[0], B = brightness[1], C = brightness[2];
    return {0, level(A), level(B), level(A + B + C)};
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
