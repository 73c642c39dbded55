// 8-bit RGB pictures and their PNG files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/surfaces/surface.h"

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb; // 3 bytes a pixel, rows top-down

    uint32_t pixel(int x, int y) const {
        const uint8_t* p = rgb.data() + 3 * (static_cast<size_t>(y) * width + x);
        return ::rgb(p[0], p[1], p[2]);
    }
    bool operator==(const RgbImage&) const = default;
};

// A rectangle of a surface (clipped to the surface).
RgbImage toRgbImage(const Surface& surface, const Rect& area);

// Both return false and describe the problem in *error (when given) on failure.
bool writePng(const std::string& path, const RgbImage& image, std::string* error = nullptr);
// Any PNG is read as 8-bit RGB (alpha composed on black). Pictures over 64 Mpixels are
// refused rather than allocated.
bool readPng(const std::string& path, RgbImage& image, std::string* error = nullptr);
