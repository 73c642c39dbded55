// The program's artwork, drawn by generate_artwork at build time and compiled in, so the
// emulator never loads a file of its own. Images are 8-bit: a colour table and indices.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace artwork {

// Resource numbers of the skins and their pressed-state images.
inline constexpr int kSkinLarge = 161;      // 455 x 339
inline constexpr int kSkinCompact = 162;    // 230 x 112
inline constexpr int kSkinFullScreen = 164; // 203 x 232
inline constexpr int kLargeQuitPressed = 153;
inline constexpr int kCompactQuitPressed = 154;
inline constexpr int kLargeMinimizePressed = 155;
inline constexpr int kCompactMinimizePressed = 156;
inline constexpr int kLargeSwitchPressed = 157;
inline constexpr int kCompactSwitchPressed = 158;
inline constexpr int kLargeMenuPressed = 159;
inline constexpr int kCompactMenuPressed = 160;
inline constexpr int kPanelMinimizePressed = 165;
inline constexpr int kPanelSwitchPressed = 166;
inline constexpr int kPanelMenuPressed = 167;
inline constexpr int kPanelQuitPressed = 168;

// The rest are numbered from 1000.
inline constexpr int kCursor = 1000; // 32 x 32, hot spot (1, 1)
inline constexpr int kIcon32 = 1001;
inline constexpr int kIcon16 = 1002;
inline constexpr int kAboutFirstFrame = 1100; // 80 x 60 each
inline constexpr int kAboutFrameCount = 33;
inline constexpr int kAboutFramesPerSecond = 15;
inline constexpr int kCursorHotX = 1;
inline constexpr int kCursorHotY = 1;

// Pixels of this colour lie outside the window (skins) or are transparent (cursor, icon).
inline constexpr uint8_t kKeyRed = 0, kKeyGreen = 255, kKeyBlue = 0;

// One stored image: colour table (RGB triplets) and run-length coded indices
// (pairs of count 1..255 and index).
struct Entry {
    int id;
    int width;
    int height;
    int colourCount;
    const uint8_t* colours;
    const uint8_t* runs;
    size_t runBytes;
};

const Entry* find(int id);

// An image decoded to 8-bit RGB, rows top-down.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

// False when the image does not exist or its stored data is inconsistent.
bool decode(int id, Picture& out);

} // namespace artwork
