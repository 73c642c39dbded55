#include "host/glview/pad_model.h"

#include "korrin/korrin.h"

using korrin::Button;

const std::array<PadButton, 14> padButtons = {{
    {keypadBit(Button::Select), "Select"},
    {keypadBit(Button::Start), "Start"},
    {keypadBit(Button::L), "L"},
    {keypadBit(Button::R), "R"},
    {keypadBit(Button::B), "B"},
    {keypadBit(Button::A), "A"},
    {keypadBit(Button::LeftPadUp), "left pad up"},
    {keypadBit(Button::LeftPadLeft), "left pad left"},
    {keypadBit(Button::LeftPadDown), "left pad down"},
    {keypadBit(Button::LeftPadRight), "left pad right"},
    {keypadBit(Button::RightPadUp), "right pad up"},
    {keypadBit(Button::RightPadLeft), "right pad left"},
    {keypadBit(Button::RightPadDown), "right pad down"},
    {keypadBit(Button::RightPadRight), "right pad right"},
}};

namespace {
struct LabelPlace {
    uint16_t bit;
    std::array<float, 3> at;
};
constexpr LabelPlace labelPlaces[14] = {
    {keypadBit(Button::A), {5.3f, 2.0f, 2.5f}},
    {keypadBit(Button::B), {4.0f, 1.5f, 2.5f}},
    {keypadBit(Button::R), {10.0f, 3.0f, -2.5f}},
    {keypadBit(Button::L), {-10.0f, 3.0f, -2.5f}},
    {keypadBit(Button::RightPadUp), {8.0f, 4.3f, 2.5f}},
    {keypadBit(Button::RightPadRight), {9.5f, 3.5f, 2.5f}},
    {keypadBit(Button::LeftPadRight), {-6.5f, 3.5f, 2.5f}},
    {keypadBit(Button::LeftPadLeft), {-9.5f, 3.5f, 2.5f}},
    {keypadBit(Button::LeftPadDown), {-8.0f, 2.7f, 2.5f}},
    {keypadBit(Button::LeftPadUp), {-8.0f, 4.3f, 2.5f}},
    {keypadBit(Button::Start), {-4.0f, 1.5f, 2.5f}},
    {keypadBit(Button::Select), {-5.3f, 2.0f, 2.5f}},
    {keypadBit(Button::RightPadLeft), {6.5f, 3.5f, 2.5f}},
    {keypadBit(Button::RightPadDown), {8.0f, 2.7f, 2.5f}},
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
