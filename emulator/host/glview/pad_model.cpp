#include "host/glview/pad_model.h"

const std::array<PadButton, 14> padButtons = {{
    {0x2000, "Select"},
    {0x1000, "Start"},
    {0x0020, "L"},
    {0x0010, "R"},
    {0x0008, "B"},
    {0x0004, "A"},
    {0x0800, "left pad up"},
    {0x0200, "left pad left"},
    {0x0400, "left pad down"},
    {0x0100, "left pad right"},
    {0x0040, "right pad up"},
    {0x4000, "right pad left"},
    {0x8000, "right pad down"},
    {0x0080, "right pad right"},
}};

namespace {
struct LabelPlace {
    uint16_t bit;
    std::array<float, 3> at;
};
constexpr LabelPlace labelPlaces[14] = {
    {0x0004, {5.3f, 2.0f, 2.5f}},    {0x0008, {4.0f, 1.5f, 2.5f}},  {0x0010, {10.0f, 3.0f, -2.5f}},
    {0x0020, {-10.0f, 3.0f, -2.5f}}, {0x0040, {8.0f, 4.3f, 2.5f}},  {0x0080, {9.5f, 3.5f, 2.5f}},
    {0x0100, {-6.5f, 3.5f, 2.5f}},   {0x0200, {-9.5f, 3.5f, 2.5f}}, {0x0400, {-8.0f, 2.7f, 2.5f}},
    {0x0800, {-8.0f, 4.3f, 2.5f}},   {0x1000, {-4.0f, 1.5f, 2.5f}}, {0x2000, {-5.3f, 2.0f, 2.5f}},
    {0x4000, {6.5f, 3.5f, 2.5f}},    {0x8000, {8.0f, 2.7f, 2.5f}},
};
} // namespace

std::array<float, 3> labelPosition(uint16_t bit) {
    for (const auto& place : labelPlaces)
        if (place.bit == bit) return place.at;
    return {0.0f, 0.0f, 0.0f};
}

int faceCount(const Mesh& mesh) {
    int count = 0;
    for (int i = 0; i < mesh.faceListLength; ++i)
        if (mesh.faces[i] < 0) ++count;
    return count;
}
