#include "core/picture.h"

#include <algorithm>
#include <cstring>

#include "core/console.h"
#include "core/vip_drawing.h"
#include "core/vip_unit.h"

namespace {

const uint8_t* frameBufferOf(const Console& c, int eye) {
    const uint32_t* pair = eye == 0 ? kLeftFrameBufferAt : kRightFrameBufferAt;
    return c.videoMemory + pair[c.video.displayPair & 1];
}

const uint8_t* columnTableOf(const Console& c, int eye) {
    return c.videoMemory + (eye == 0 ? kLeftColumnTable : kRightColumnTable);
}

std::array<uint8_t, 3> brightnessOf(const Console& c) {
    // Only the low byte of a brightness register lights the display.
    return {static_cast<uint8_t>(c.vip.BRTA), static_cast<uint8_t>(c.vip.BRTB),
            static_cast<uint8_t>(c.vip.BRTC)};
}

static_assert(korrin::Picture::kFrameBufferBytes == kFrameBufferBytes);
static_assert(korrin::Picture::kColumnTableBytes == kColumnTableBytes);

} // namespace

void takePicture(const Console& c, korrin::Picture& p) {
    p.displayOn = vipDisplayOn(c);
    p.brightness = brightnessOf(c);
    for (int eye = 0; eye < 2; ++eye) {
        std::copy_n(frameBufferOf(c, eye), kFrameBufferBytes, p.frameBuffers[eye].data());
        std::copy_n(columnTableOf(c, eye), kColumnTableBytes, p.columnTables[eye].data());
    }
}

bool samePicture(const Console& c, const korrin::Picture& p) {
    const bool on = vipDisplayOn(c);
    if (on != p.displayOn) return false;
    if (!on) return true; // black either way
    if (brightnessOf(c) != p.brightness) return false;
    for (int eye = 0; eye < 2; ++eye)
        if (std::memcmp(frameBufferOf(c, eye), p.frameBuffers[eye].data(), kFrameBufferBytes) !=
                0 ||
            std::memcmp(columnTableOf(c, eye), p.columnTables[eye].data(), kColumnTableBytes) != 0)
            return false;
    return true;
}
