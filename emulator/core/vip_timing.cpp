#include "core/vip_timing.h"

#include <algorithm>

#include "core/bus.h"
#include "core/video_memory.h"
#include "core/vip_registers.h"

namespace {

constexpr int kScreenRows = kDrawBlocks * kBlockRows; // 224

// Rows first..last of the screen within block b, as a count.
int rowsInBlock(int first, int last, int b) {
    const int top = std::max(first, b * kBlockRows);
    const int bottom = std::min(last, b * kBlockRows + kBlockRows - 1);
    return bottom >= top ? bottom - top + 1 : 0;
}

// A background world's per-block quirks, as measured: a block's base, less for the blocks
// holding its top and bottom rows, and more for each block above it.
void blockQuirks(std::array<uint32_t, kDrawBlocks>& blocks, int first, int last, bool affine) {
    for (int b = 0; b < kDrawBlocks; ++b) {
        const int top = b * kBlockRows, bottom = top + kBlockRows - 1;
        if (bottom < first) {
            blocks[b] += 5;
            continue;
        }
        if (top > last) continue;
        uint32_t cost = affine ? 14 : 16;
        if (first >= top)
            cost -= affine ? 1 : 4;
        else if (!affine && last <= bottom)
            cost -= 3;
        blocks[b] += cost;
    }
}

void backgroundWorld(std::array<uint32_t, kDrawBlocks>& blocks, const uint8_t* vram, uint32_t n,
                     unsigned mode) {
    const uint32_t at = kWorldTable + 32 * n;
    const int32_t gy = static_cast<int16_t>(videoHalfword(vram, at + 6));
    const int32_t mx = signExtend(videoHalfword(vram, at + 8), 13);
    const int32_t mp = signExtend(videoHalfword(vram, at + 10), 15);
    const int32_t my = signExtend(videoHalfword(vram, at + 12), 13);
    const int32_t width = videoHalfword(vram, at + 14) + 1;
    const int32_t height = videoHalfword(vram, at + 16) + 1;
    const int first = std::max(gy, 0);
    const int last = std::min(gy + height - 1, kScreenRows - 1);
    // The full width counts, on the screen or not; with parallax, every tile between the
    // two eyes' furthest columns.
    const int32_t spread = mode == 2 ? 0 : (mp < 0 ? -mp : mp);
    const int32_t left = mx - spread, right = mx + width - 1 + spread;
    const uint32_t tilesAcross = static_cast<uint32_t>((right >> 3) - (left >> 3) + 1);
    for (int b = 0; b < kDrawBlocks; ++b) {
        const int top = b * kBlockRows, bottom = top + kBlockRows - 1;
        // Normal and H-bias worlds cover the rest of the block their first row is in.
        const int blockLast =
            mode == 2 || !(gy >= top && gy <= bottom) ? last : std::max(last, bottom);
        const int rows = rowsInBlock(first, std::min(blockLast, kScreenRows - 1), b);
        if (rows == 0) continue;
        if (mode == 2) {
            blocks[b] += static_cast<uint32_t>(rows) *
                         (kAffineRowCycles + kAffinePixelCycles * static_cast<uint32_t>(width));
        } else if (mode == 1) {
            blocks[b] += static_cast<uint32_t>(rows) * (kHBiasRowCycles + 4 * tilesAcross);
        } else {
            // Rows of tiles: the source rows of the block's screen rows, eight to a tile.
            const int32_t from = my + std::max(first, top) - gy;
            const int32_t tileRows = ((from + rows - 1) >> 3) - (from >> 3) + 1;
            blocks[b] += static_cast<uint32_t>(tileRows) *
                             (kNormalTileRowCycles + kNormalTileCycles * tilesAcross) +
                         kNormalTileCycles * tilesAcross * static_cast<uint32_t>(rows);
        }
    }
    blockQuirks(blocks, first, last, mode == 2);
}

void objectGroup(std::array<uint32_t, kDrawBlocks>& blocks, const uint8_t* vram,
                 const VipRegisters& vip, unsigned g) {
    const uint32_t last = vip.SPT[g] & 0x3FF;
    const uint32_t count = g == 0 ? last + 1 : ((last - (vip.SPT[g - 1] & 0x3FF)) & 0x3FF);
    for (int b = 0; b < kDrawBlocks; ++b)
        blocks[b] += count; // 1 a block for every object
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t jy = static_cast<uint32_t>(readObject(vram, (last - k) & 0x3FF).JY) & 0xFF;
        // Its eight rows count in 8 bits: an object reaching past row 255 comes back at the
        // top. They fall in two blocks at most.
        int blockOf[2] = {-1, -1};
        uint32_t rows[2] = {0, 0};
        for (uint32_t r = 0; r < 8; ++r) {
            const uint32_t y = (jy + r) & 0xFF;
            if (y >= static_cast<uint32_t>(kScreenRows)) continue;
            const int b = static_cast<int>(y) / kBlockRows;
            const int i = blockOf[0] < 0 || blockOf[0] == b ? 0 : 1;
            blockOf[i] = b;
            ++rows[i];
        }
        for (int i = 0; i < 2; ++i) {
            if (rows[i] == 0) continue;
            const int b = blockOf[i];
            const bool topRowHere =
                jy < static_cast<uint32_t>(kScreenRows) && static_cast<int>(jy) / kBlockRows == b;
            blocks[b] += 42 + (topRowHere ? 0 : 5) + 2 * rows[i];
        }
    }
}

} // namespace

std::array<uint32_t, kDrawBlocks> drawingCycles(const uint8_t* vram, const VipRegisters& vip) {
    std::array<uint32_t, kDrawBlocks> blocks{};
    uint32_t whole = kDrawBaseCycles; // spread over the blocks at the end
    unsigned group = 3;
    int objectWorlds = 0;
    for (int n = 31; n >= 0; --n) {
        const uint16_t header = videoHalfword(vram, kWorldTable + 32 * static_cast<uint32_t>(n));
        if (header & 0x40) {
            whole += kEndWorldCycles;
            break;
        }
        const unsigned mode = (header >> 12) & 3;
        if (mode == 3) {
            whole += kObjectWorldCycles;
            if (objectWorlds++ >= 4 && (objectWorlds - 5) % 4 == 0)
                whole += kObjectWorldUnderflowCycles;
            objectGroup(blocks, vram, vip, group);
            group = (group - 1) & 3;
            continue;
        }
        if (!(header & 0xC000)) {
            whole += kDummyWorldCycles;
            continue;
        }
        whole += mode == 2 ? kAffineWorldCycles : kNormalWorldCycles;
        backgroundWorld(blocks, vram, static_cast<uint32_t>(n), mode);
    }
    for (int b = 0; b < kDrawBlocks; ++b)
        blocks[b] += whole / kDrawBlocks + (static_cast<uint32_t>(b) < whole % kDrawBlocks);
    return blocks;
}
