#include "host/surfaces/png_image.h"

#include <algorithm>
#include <cstring>
#include <png.h>

namespace {

constexpr uint64_t kMaxPixels = 64u << 20;

void setError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

} // namespace

RgbImage toRgbImage(const Surface& surface, const Rect& area) {
    const int32_t left = std::clamp(area.left, 0, surface.width());
    const int32_t top = std::clamp(area.top, 0, surface.height());
    const int32_t right = std::clamp(area.right, left, surface.width());
    const int32_t bottom = std::clamp(area.bottom, top, surface.height());
    RgbImage image;
    image.width = right - left;
    image.height = bottom - top;
    image.rgb.resize(static_cast<size_t>(image.width) * image.height * 3);
    uint8_t* out = image.rgb.data();
    for (int32_t y = top; y < bottom; ++y) {
        const uint32_t* in = surface.row(y);
        for (int32_t x = left; x < right; ++x) {
            const uint32_t c = in[x];
            *out++ = static_cast<uint8_t>(c >> 16);
            *out++ = static_cast<uint8_t>(c >> 8);
            *out++ = static_cast<uint8_t>(c);
        }
    }
    return image;
}

bool writePng(const std::string& path, const RgbImage& image, std::string* error) {
    if (image.width <= 0 || image.height <= 0 ||
        image.rgb.size() != static_cast<size_t>(image.width) * image.height * 3) {
        setError(error, "empty or inconsistent picture");
        return false;
    }
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&png, path.c_str(), 0, image.rgb.data(), 0, nullptr)) {
        setError(error, path + ": " + png.message);
        png_image_free(&png);
        return false;
    }
    return true;
}

bool readPng(const std::string& path, RgbImage& image, std::string* error) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        setError(error, path + ": " + png.message);
        png_image_free(&png);
        return false;
    }
    if (uint64_t{png.width} * png.height > kMaxPixels) {
        setError(error, path + ": picture too large");
        png_image_free(&png);
        return false;
    }
    png.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(png));
    png_color black{0, 0, 0};
    if (!png_image_finish_read(&png, &black, pixels.data(), 0, nullptr)) {
        setError(error, path + ": " + png.message);
        png_image_free(&png);
        return false;
    }
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.rgb = std::move(pixels);
    return true;
}
