// How the console's two pictures reach the host: the "Stereo" setting and the display
// colours. The renderer draws red intensities; the output tints them with these colours.
#pragma once

#include <cstdint>

enum class Eye { Left = 0, Right = 1 };

// The "Stereo" setting. LeftEye is the picture without parallax and without anything of
// the right eye; every other mode draws the console's eyes as the hardware does.
enum class StereoMode {
    LeftEye = 0,      // left picture, no parallax, right-eye flags never read
    Anaglyph = 1,     // left in the left colour plus right in the right colour
    SideBySide = 2,   // left picture on the left, right picture on the right
    Crossed = 3,      // side by side, right picture on the left
    LeftParallax = 4, // the left eye's picture with parallax
    RightEye = 5,     // the right eye's picture
};

inline constexpr uint32_t kPureRed = 0xFF0000;
inline constexpr uint32_t kCyan = 0x00FFFF;

// Colours as 0xRRGGBB: full brightness of a shade, and the anaglyph's two eye colours.
struct StereoSettings {
    StereoMode mode = StereoMode::LeftEye;
    uint32_t colour = kPureRed;
    uint32_t leftColour = kPureRed;
    uint32_t rightColour = kCyan;

    bool operator==(const StereoSettings&) const = default;
};

inline bool drawsEye(StereoMode mode, Eye eye) {
    switch (mode) {
    case StereoMode::LeftEye:
    case StereoMode::LeftParallax: return eye == Eye::Left;
    case StereoMode::RightEye: return eye == Eye::Right;
    default: return true;
    }
}

inline bool sideBySide(StereoMode mode) {
    return mode == StereoMode::SideBySide || mode == StereoMode::Crossed;
}

// A stored "Stereo" value: anything outside 0-5 is the plain left eye.
StereoMode stereoModeFrom(int value);
