#include "core/rom_header.h"

#include <cstdint>

#include "core/machine.h"

namespace {

// Offsets counted back from the end of the image.
constexpr uint32_t kTitleFromEnd = 0x220;
constexpr uint32_t kManufacturerFromEnd = 0x207;
constexpr uint32_t kGameCodeFromEnd = 0x205;
constexpr uint32_t kVersionFromEnd = 0x201;

// The field's bytes up to the first zero byte, at most width of them.
std::string field(const CMachine& machine, uint32_t fromEnd, uint32_t width) {
    const uint8_t* image = machine.console().image.get();
    const uint32_t size = machine.console().imageSize;
    if (!machine.loaded || !image || size < fromEnd) return {};
    const uint8_t* p = image + (size - fromEnd);
    std::string text;
    for (uint32_t i = 0; i < width && p[i] != 0; ++i)
        text += static_cast<char>(p[i]);
    return text;
}

} // namespace

std::string romTitle(const CMachine& machine) {
    return field(machine, kTitleFromEnd, 20);
}
std::string romManufacturer(const CMachine& machine) {
    return field(machine, kManufacturerFromEnd, 2);
}
std::string romGameCode(const CMachine& machine) {
    return field(machine, kGameCodeFromEnd, 4);
}
std::string romVersion(const CMachine& machine) {
    const uint8_t* image = machine.console().image.get();
    const uint32_t size = machine.console().imageSize;
    if (!machine.loaded || !image || size < kVersionFromEnd) return {};
    return "1." + std::to_string(image[size - kVersionFromEnd]);
}
