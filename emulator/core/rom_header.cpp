#include "core/rom_header.h"

#include <cstdint>

#include "core/console.h"

namespace {

// Offsets counted back from the end of the image.
constexpr uint32_t kTitleFromEnd = 0x220;
constexpr uint32_t kManufacturerFromEnd = 0x207;
constexpr uint32_t kGameCodeFromEnd = 0x205;
constexpr uint32_t kVersionFromEnd = 0x201;

// The field's bytes up to the first zero byte, at most width of them.
std::string field(const Console& c, uint32_t fromEnd, uint32_t width) {
    const uint8_t* image = c.image.get();
    if (!image || c.imageSize < fromEnd) return {};
    const uint8_t* p = image + (c.imageSize - fromEnd);
    std::string text;
    for (uint32_t i = 0; i < width && p[i] != 0; ++i)
        text += static_cast<char>(p[i]);
    return text;
}

} // namespace

std::string romTitle(const Console& c) {
    return field(c, kTitleFromEnd, 20);
}
std::string romManufacturer(const Console& c) {
    return field(c, kManufacturerFromEnd, 2);
}
std::string romGameCode(const Console& c) {
    return field(c, kGameCodeFromEnd, 4);
}
std::string romVersion(const Console& c) {
    if (!c.image || c.imageSize < kVersionFromEnd) return {};
    return "1." + std::to_string(c.image[c.imageSize - kVersionFromEnd]);
}
