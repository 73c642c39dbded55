// The display's light levels from the brightness registers, and the layer's colour table
// from the user's brightness setting.
#pragma once

#include <array>
#include <cstdint>

#include "video/layer.h"

// Layer value of each 2-bit shade of a frame buffer from the brightness registers BRTA,
// BRTB and BRTC: shade 0 is dark, shade 1 lit for BRTA, shade 2 for BRTB, shade 3 for
// BRTA + BRTB + BRTC (the display lights shade 3
// through all three periods). Two layer steps a register step, at most 255.
using ShadeLevels = std::array<uint8_t, 4>;
// A column whose column-table entry repeats (its high byte) emits repeat + 1 times.
ShadeLevels shadeLevels(const std::array<uint8_t, 3>& brightness, unsigned repeat = 0);

// Red intensity of colour-table entry i under brightness setting b (-5..5).
uint8_t brightnessRed(int b, int i);
// Fills the colour table for setting b ("Brtness"): red only, on black.
void applyBrightness(ColourTable& table, int b);
