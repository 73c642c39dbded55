// How long the drawing process takes over each block of a scene. The figures were measured
// on the console (the "VIP timing information" page, skyfloogle.github.io/vip-timing: the
// hardware timer read at XPEND after GAMESTART, averaged over 400 drawings), in clocks of
// the 20 MHz console clock. A drawing's cost is fixed when it begins: what the program
// changes while it runs changes the picture, not the time.
#pragma once

#include <array>
#include <cstdint>

#include "core/vip_drawing.h"

struct VipRegisters;

// The whole image, with every world marked END: 54,996 clocks, of which 308 find the END.
inline constexpr uint32_t kDrawBaseCycles = 54'688;
inline constexpr uint32_t kEndWorldCycles = 308;
inline constexpr uint32_t kDummyWorldCycles = 561; // a world with LON and RON clear
// Background worlds: a base cost, and for each block they reach a cost of their own.
inline constexpr uint32_t kNormalWorldCycles = 880;
inline constexpr uint32_t kNormalTileRowCycles = 91; // a row of tiles within a block
inline constexpr uint32_t kNormalTileCycles = 2;     // each tile of it, and each of its rows
inline constexpr uint32_t kHBiasWorldCycles = 880;
inline constexpr uint32_t kHBiasRowCycles = 98; // a row of pixels, and 4 a tile across it
inline constexpr uint32_t kAffineWorldCycles = 908;
inline constexpr uint32_t kAffineRowCycles = 80; // a row of pixels, and 4 a pixel of it
inline constexpr uint32_t kAffinePixelCycles = 4;
// Object worlds: a base cost; from the fifth on, every fourth costs 28,896 more. Each object
// costs 1 a block, and in each block it reaches 42 more, 5 more when its top row is not in
// that block, and 2 a row.
inline constexpr uint32_t kObjectWorldCycles = 757;
inline constexpr uint32_t kObjectWorldUnderflowCycles = 28'896;

// The clocks each of the 28 blocks takes: the costs of the whole image spread evenly, the
// costs of a block's own rows in it.
std::array<uint32_t, kDrawBlocks> drawingCycles(const uint8_t* videoMemory,
                                                const VipRegisters& vip);
