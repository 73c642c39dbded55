// Level tables from the palette and brightness registers, and the layer's colour table
// from the user's brightness setting.
#pragma once

#include <array>
#include <cstdint>

#include "video/layer.h"

struct VipRegisters;

enum class PaletteKind { Background, Object }; // GPLT0..3 or JPLT0..3

// Byte value of each 2-bit pixel index; entry 0 is always 0 (transparent).
using LevelTable = std::array<uint8_t, 4>;

// A level table widened for drawing whole character rows: entry b holds the levels of the
// four 2-bit fields of row byte b, leftmost pixel in the low byte.
struct RowLevels {
    uint32_t quad[256];
};
RowLevels expandLevels(const LevelTable& levels);

// Level table for palette register n (0-3) of the kind; fixedShades is the "NPalette"
// option (fixed shades instead of the registers).
LevelTable paletteLevels(PaletteKind kind, int n, const VipRegisters& registers, bool fixedShades);

// Red intensity of colour-table entry i under brightness setting b (-5..5).
uint8_t brightnessRed(int b, int i);
// Fills the colour table for setting b ("Brtness"): red only, on black.
void applyBrightness(ColourTable& table, int b);
