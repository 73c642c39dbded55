// Builds video-memory scenes for rendering tests: characters, map entries, worlds,
// objects and frame-buffer pixels written straight into one console's video memory, whose
// picture the renderers of the tests draw from.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "core/bus.h"
#include "core/console.h"
#include "core/picture.h"
#include "core/video_memory.h"
#include "core/vip_drawing.h"
#include "core/vip_registers.h"
#include "video/palette.h"

namespace scene {

inline Console& state() {
    static Console* s = new Console;
    return *s;
}

// The scene's picture as the display takes it, taken now.
inline const korrin::Picture& picture() {
    static korrin::Picture* p = new korrin::Picture;
    takePicture(state(), *p);
    return *p;
}

// The display on (DISP and SYNCE) or off.
inline void setDisplayOn(bool on) {
    state().vip.DPCTRL = on ? 0x0302 : 0;
}

inline uint8_t* vram() {
    return state().videoMemory;
}

} // namespace scene

// The scene's registers under their short name.
inline VipRegisters& vip = scene::state().vip;

namespace scene {

// Fresh video state: memory zeroed, registers 0, palettes registers-driven.
inline void reset() {
    std::fill_n(vram(), kVideoMemorySize, uint8_t{0});
    vip = VipRegisters{};
    state().video.displayPair = 0;
    setDisplayOn(true);
}

// Rows of a character as text, '0'-'3' per pixel, leftmost first.
using CharacterRows = std::array<const char*, 8>;

inline void setCharacter(uint32_t n, const CharacterRows& rows) {
    uint8_t* p = vram() + characterAt(n).value();
    for (int r = 0; r < 8; ++r) {
        uint16_t bits = 0;
        for (int x = 0; x < 8; ++x)
            bits |= static_cast<uint16_t>((rows[r][x] - '0') << (2 * x));
        store16(p + 2 * r, bits);
    }
}

// Every pixel of the character has the same index.
inline void setSolidCharacter(uint32_t n, int index) {
    const char digit = static_cast<char>('0' + index);
    static std::string row;
    row.assign(8, digit);
    setCharacter(n, {row.c_str(), row.c_str(), row.c_str(), row.c_str(), row.c_str(), row.c_str(),
                     row.c_str(), row.c_str()});
}

inline uint16_t mapEntry(uint32_t character, int palette = 0, bool hflip = false,
                         bool vflip = false) {
    return static_cast<uint16_t>((palette << 14) | (hflip ? 0x2000 : 0) | (vflip ? 0x1000 : 0) |
                                 (character & 0x7FF));
}

inline void setMapEntry(uint32_t segment, int column, int row, uint16_t entry) {
    store16(vram() + bgMapSegmentAt(segment).value() + 128 * row + 2 * column, entry);
}

inline void fillMap(uint32_t segment, uint16_t entry) {
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 64; ++c)
            setMapEntry(segment, c, r, entry);
}

struct World {
    bool lon = true;
    WorldMode mode = WorldMode::Normal;
    bool end = false;
    uint32_t mapBase = 0;
    int16_t GX = 0, GY = 0, MX = 0, MY = 0;
    uint16_t W = 383, H = 223, PARAM_BASE = 0;
    bool ron = false;
    int16_t GP = 0, MP = 0;
    // Map size (2^SCX by 2^SCY segments), OVR and OVERPLANE_CHARACTER (a map cell index).
    uint16_t scx = 0, scy = 0;
    bool ovr = false;
    uint16_t overplane = 0;
};

inline void setWorld(uint32_t n, const World& w) {
    uint8_t* p = vram() + worldAt(n).value();
    const uint16_t header = static_cast<uint16_t>(
        (w.lon ? 0x8000 : 0) | (w.ron ? 0x4000 : 0) | (static_cast<int>(w.mode) << 12) |
        (w.scx & 3) << 10 | (w.scy & 3) << 8 | (w.ovr ? 0x80 : 0) | (w.end ? 0x40 : 0) |
        (w.mapBase & 0xF));
    store16(p, header);
    store16(p + 2, static_cast<uint16_t>(w.GX));
    store16(p + 4, static_cast<uint16_t>(w.GP));
    store16(p + 6, static_cast<uint16_t>(w.GY));
    store16(p + 8, static_cast<uint16_t>(w.MX));
    store16(p + 10, static_cast<uint16_t>(w.MP));
    store16(p + 12, static_cast<uint16_t>(w.MY));
    store16(p + 14, w.W);
    store16(p + 16, w.H);
    store16(p + 18, w.PARAM_BASE);
    store16(p + 20, w.overplane);
}

inline void setEnd(uint32_t n) {
    store16(vram() + worldAt(n).value(), 0x0040);
}

inline void setObject(uint32_t n, int16_t x, int16_t y, uint32_t character, int palette = 0,
                      bool hflip = false, bool vflip = false, bool lon = true) {
    uint8_t* p = vram() + objectAt(n).value();
    store16(p, static_cast<uint16_t>(x));
    store16(p + 2, lon ? 0x8000 : 0);
    store16(p + 4, static_cast<uint16_t>(y));
    store16(p + 6, mapEntry(character, palette, hflip, vflip));
}

// An object for the eyes: JLON, JRON and the 10-bit parallax JP.
inline void setStereoObject(uint32_t n, int16_t x, int16_t y, uint32_t character, bool jlon,
                            bool jron, int jp) {
    setObject(n, x, y, character);
    store16(vram() + objectAt(n).value() + 2,
            static_cast<uint16_t>((jlon ? 0x8000 : 0) | (jron ? 0x4000 : 0) | (jp & 0x3FF)));
}

inline void setHBias(uint16_t paramBase, uint32_t line, int16_t left) {
    store16(vram() + kBgMapBase + 2u * paramBase + 4 * line, static_cast<uint16_t>(left));
}

inline void setHBiasRight(uint16_t paramBase, uint32_t line, int16_t right) {
    store16(vram() + kBgMapBase + 2u * paramBase + 4 * line + 2, static_cast<uint16_t>(right));
}

inline void setFrameBufferPixel(uint32_t c, uint32_t y, unsigned shade,
                                uint32_t buffer = kFrameBuffer0) {
    uint8_t* p = vram() + buffer + 64 * c + 2 * (y >> 3);
    const unsigned shift = 2 * (y & 7);
    store16(p, static_cast<uint16_t>((load16(p) & ~(3u << shift)) | (shade << shift)));
}

// One line of an affine world's parameter table: MX and MY in 13.3 fixed point, the
// parallax MP in pixels, DX and DY in 7.9.
inline void setAffine(uint16_t paramBase, uint32_t line, int16_t mx, int16_t mp, int16_t my,
                      int16_t dx, int16_t dy) {
    uint8_t* p = vram() + kBgMapBase + 2u * paramBase + 16 * line;
    for (int16_t v : {mx, mp, my, dx, dy}) {
        store16(p, static_cast<uint16_t>(v));
        p += 2;
    }
}

// The worlds drawn into frame buffer pair 0 by the console's drawing process, and that pair
// shown: what a test's display then shows. The plain left eye unless told.
inline void draw(const DrawSettings& settings = {.fixedShades = false, .plainLeftEye = true}) {
    drawFrameBuffers(vram(), vip, 0, settings);
    state().video.displayPair = 0;
}

// Palettes and brightness giving the plain levels 1 -> 0x40, 2 -> 0x80, 3 -> 0xC0 (shade 3
// is lit for BRTA + BRTB + BRTC).
inline void plainRegisters() {
    vip.BRTA = 0x20;
    vip.BRTB = 0x40;
    vip.BRTC = 0x00;
    for (int i = 0; i < 4; ++i)
        vip.GPLT[i] = vip.JPLT[i] = 0xE4;
}

} // namespace scene
