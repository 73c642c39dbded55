#include "core/vip_drawing.h"

#include <algorithm>

#include "core/bus.h"
#include "core/video_memory.h"
#include "core/vip_registers.h"

namespace {

constexpr int kScreenColumns = 384;
// A block row keeps 8 spare pixels on each side, so a whole character row can be written
// at any column from -8 to 384 without a check; the spare pixels are never packed.
constexpr int kMargin = 8;
constexpr int kRowStride = kScreenColumns + 2 * kMargin;

// One eye's block while it is drawn: a shade (0-3) per byte, 8 rows.
struct BlockPixels {
    uint8_t rows[kBlockRows][kRowStride];
};

uint64_t reverseBytes(uint64_t v) {
#if defined(__GNUC__) || defined(__clang__)
    return __builtin_bswap64(v);
#else
    return byteswap(v);
#endif
}

// Video memory as the drawing process reads it: addresses wrap at 256 KiB, so a table
// placed near the end (H-bias, affine parameters, large maps) never leaves the block.
struct Memory {
    const uint8_t* vram;

    uint16_t halfword(uint32_t at) const { return load16(vram + (at & (kVideoMemorySize - 2))); }
    // The character of a map cell or object: 8 rows of a halfword, pixel x in bits 2x+1..2x.
    const uint8_t* character(uint16_t cell) const {
        const uint32_t n = cell & 0x7FFu;
        return vram + 0x6000 + 0x8000 * (n >> 9) + 16 * (n & 0x1FF);
    }
    uint16_t characterRow(uint16_t cell, uint32_t r) const {
        return load16(character(cell) + 2 * r);
    }
};

// The opaque pixels of a character-row byte: 0xFF for each non-zero value.
struct OpaqueTable {
    uint32_t bytes[256];
    constexpr OpaqueTable() : bytes() {
        for (uint32_t b = 0; b < 256; ++b)
            for (uint32_t p = 0; p < 4; ++p)
                if ((b >> (2 * p)) & 3) bytes[b] |= 0xFFu << (8 * p);
    }
};
constexpr OpaqueTable kOpaque;

// The shades a palette gives pixel values 1-3. Read afresh for every block, so a palette
// written between blocks shows in the next one. The shades of the four pixels of a
// character-row byte come from a table, made the first time the palette is used.
struct Palette {
    uint64_t shade[4];
    mutable bool made = false;
    mutable uint32_t quad[256];

    void set(uint8_t palette, bool fixedShades) {
        for (unsigned v = 0; v < 4; ++v)
            shade[v] = fixedShades ? v : (palette >> (2 * v)) & 3;
        made = false;
    }
    const uint32_t* quads() const {
        if (!made) {
            for (uint32_t b = 0; b < 256; ++b)
                quad[b] = static_cast<uint32_t>(shade[b & 3] | shade[(b >> 2) & 3] << 8 |
                                                shade[(b >> 4) & 3] << 16 | shade[b >> 6] << 24);
            made = true;
        }
        return quad;
    }
};

// Eight pixels of a character row: shade bytes and the mask of the opaque ones.
struct Pixels8 {
    uint64_t shades;
    uint64_t mask;
};

// A character row's eight pixels through a palette's table (see Palette::quads).
inline Pixels8 expandRow(const uint32_t* quads, uint16_t bits, bool hflip) {
    uint64_t shades = quads[bits & 0xFF] | uint64_t{quads[bits >> 8]} << 32;
    uint64_t mask = kOpaque.bytes[bits & 0xFF] | uint64_t{kOpaque.bytes[bits >> 8]} << 32;
    if (hflip) {
        shades = reverseBytes(shades);
        mask = reverseBytes(mask);
    }
    return {shades, mask};
}

// Pixels first..last (0-7) of a group of eight.
inline uint64_t spanMask(int first, int last) {
    return (~uint64_t{0} << (8 * first)) & (~uint64_t{0} >> (8 * (7 - last)));
}

// Writes the opaque pixels of the group at columns x..x+7 (x from -8 to 384).
inline void put8(uint8_t* row, int x, const Pixels8& p) {
    uint8_t* at = row + kMargin + x;
    const uint64_t old = loadLE<uint64_t>(at);
    storeLE<uint64_t>(at, (old & ~p.mask) | (p.shades & p.mask));
}

// One eye as the drawing process sees it.
struct Eye {
    BlockPixels* pixels;
    int sign;             // -1 left, +1 right, 0 for the plain left eye
    uint16_t enable;      // LON or RON in a world header, JLON or JRON in an object
    uint32_t hbiasColumn; // byte offset of this eye's halfword in an H-bias entry
    uint32_t frameBuffer; // where the block goes
};

struct World {
    uint16_t header;
    int32_t GX, GP, GY, MX, MP, MY;
    int32_t W, H;
    uint32_t paramBase;
    uint16_t overplaneCell;

    unsigned mode() const { return (header >> 12) & 3; }
};

World readWorldEntry(const Memory& m, unsigned n) {
    const uint32_t at = kWorldTable + 32 * n;
    World w;
    w.header = m.halfword(at);
    w.GX = signExtend(m.halfword(at + 2), 10);
    w.GP = signExtend(m.halfword(at + 4), 10);
    w.GY = static_cast<int16_t>(m.halfword(at + 6));
    w.MX = signExtend(m.halfword(at + 8), 13);
    w.MP = signExtend(m.halfword(at + 10), 15);
    w.MY = signExtend(m.halfword(at + 12), 13);
    w.W = m.halfword(at + 14);
    w.H = m.halfword(at + 16);
    w.paramBase = m.halfword(at + 18);
    w.overplaneCell = m.halfword(kBgMapBase + 2u * m.halfword(at + 20));
    return w;
}

// The background map of a world: 2^SCX by 2^SCY segments that wrap as a whole; with OVR a
// source pixel outside them shows the overplane cell instead.
struct Map {
    uint32_t firstSegment;
    int widthShift, heightShift;
    bool overplane;
    uint16_t overplaneCell;

    explicit Map(const World& w)
        : widthShift((w.header >> 10) & 3), heightShift((w.header >> 8) & 3),
          overplane(w.header & 0x80), overplaneCell(w.overplaneCell) {
        firstSegment = (w.header & 0xF) & ~((1u << (widthShift + heightShift)) - 1);
    }
    int32_t width() const { return 512 << widthShift; }
    int32_t height() const { return 512 << heightShift; }
    bool outside(int32_t sx, int32_t sy) const {
        return sx < 0 || sy < 0 || sx >= width() || sy >= height();
    }
    // The address of the map row holding source row sy in horizontal segment k.
    uint32_t rowAt(int32_t sy, uint32_t k) const {
        const uint32_t segment =
            firstSegment +
            ((static_cast<uint32_t>(sy >> 9) & ((1u << heightShift) - 1)) << widthShift) + k;
        return kBgMapBase + kBgMapSegmentSize * segment + 128 * ((sy >> 3) & 63);
    }
    uint16_t cell(const Memory& m, int32_t sx, int32_t sy) const {
        if (overplane && outside(sx, sy)) return overplaneCell;
        const uint32_t k = static_cast<uint32_t>(sx >> 9) & ((1u << widthShift) - 1);
        return m.halfword(rowAt(sy, k) + 2 * ((sx >> 3) & 63));
    }
};

struct Drawing {
    Memory memory;
    const VipRegisters& vip;
    DrawSettings settings;
    Palette background[4];
    Palette object[4];

    Drawing(const uint8_t* vram, const VipRegisters& registers, const DrawSettings& s)
        : memory{vram}, vip(registers), settings(s) {
        for (int k = 0; k < 4; ++k) {
            background[k].set(static_cast<uint8_t>(vip.GPLT[k]), settings.fixedShades);
            object[k].set(static_cast<uint8_t>(vip.JPLT[k]), settings.fixedShades);
        }
    }
};

// Screen columns xa..xb of block rows first..first+count-1 from source rows sy..sy+count-1,
// starting at source column sx. The rows lie in one row of map cells, so the map is walked
// a cell at a time and each cell's character rows, 8 pixels each, are written at once.
void drawMapRows(const Drawing& d, const Map& map, BlockPixels& pixels, int first, int count,
                 int xa, int xb, int32_t sx, int32_t sy) {
    const Memory& m = d.memory;
    const uint32_t segmentsWide = 1u << map.widthShift;
    uint32_t rows[8];
    for (uint32_t k = 0; k < segmentsWide; ++k)
        rows[k] = map.rowAt(sy, k);
    const bool rowOutside = map.overplane && (sy < 0 || sy >= map.height());
    const uint32_t cy = static_cast<uint32_t>(sy) & 7;
    int32_t cx = sx & ~7;
    for (int x = xa - (sx & 7); x <= xb; x += 8, cx += 8) {
        uint16_t cell;
        if (map.overplane && (rowOutside || cx < 0 || cx >= map.width()))
            cell = map.overplaneCell;
        else
            cell = m.halfword(rows[static_cast<uint32_t>(cx >> 9) & (segmentsWide - 1)] +
                              2 * ((cx >> 3) & 63));
        const uint8_t* character = m.character(cell);
        const uint32_t* quads = d.background[cell >> 14].quads();
        const bool hflip = cell & 0x2000;
        const bool vflip = cell & 0x1000;
        const uint64_t clip = x < xa || x + 7 > xb
                                  ? spanMask(std::max(xa - x, 0), std::min(xb - x, 7))
                                  : ~uint64_t{0};
        for (int k = 0; k < count; ++k) {
            const uint32_t r = cy + static_cast<uint32_t>(k);
            const uint16_t bits = load16(character + 2 * (vflip ? 7 - r : r));
            if (!bits) continue;
            Pixels8 p = expandRow(quads, bits, hflip);
            p.mask &= clip;
            put8(pixels.rows[first + k], x, p);
        }
    }
}

// Affine mode: each window pixel samples the map at a point of the line's parameters, so
// pixels are read one at a time.
void drawAffineRow(const Drawing& d, const Map& map, const World& w, const Eye& eye, uint8_t* row,
                   int xa, int xb, int x0, int32_t j) {
    const Memory& m = d.memory;
    const uint32_t entry = kBgMapBase + 2 * w.paramBase + 16 * static_cast<uint32_t>(j);
    const int64_t mx = static_cast<int16_t>(m.halfword(entry));     // 13.3
    const int32_t mp = static_cast<int16_t>(m.halfword(entry + 2)); // whole pixels
    const int64_t my = static_cast<int16_t>(m.halfword(entry + 4)); // 13.3
    const int64_t dx = static_cast<int16_t>(m.halfword(entry + 6)); // 7.9
    const int64_t dy = static_cast<int16_t>(m.halfword(entry + 8)); // 7.9
    // The parallax moves where along the line sampling starts: each eye's picture moves
    // MP pixels the way GP moves the window.
    const int64_t t = (xa - x0) - static_cast<int64_t>(eye.sign) * mp;
    int64_t fx = (mx << 6) + dx * t; // 9 fraction bits
    int64_t fy = (my << 6) + dy * t;
    for (int x = xa; x <= xb; ++x, fx += dx, fy += dy) {
        const auto sx = static_cast<int32_t>(fx >> 9);
        const auto sy = static_cast<int32_t>(fy >> 9);
        const uint16_t cell = map.cell(m, sx, sy);
        const uint32_t cy = static_cast<uint32_t>(sy) & 7;
        const uint16_t bits = m.characterRow(cell, cell & 0x1000 ? 7 - cy : cy);
        const uint32_t px = static_cast<uint32_t>(sx) & 7;
        const unsigned v = (bits >> (2 * (cell & 0x2000 ? 7 - px : px))) & 3;
        if (v) row[kMargin + x] = static_cast<uint8_t>(d.background[cell >> 14].shade[v]);
    }
}

void drawBackgroundWorld(const Drawing& d, const World& w, const Eye& eye, int top) {
    const int x0 = w.GX + eye.sign * w.GP;
    const int xa = std::max(x0, 0);
    const int xb = static_cast<int>(std::min<int64_t>(int64_t{x0} + w.W, kScreenColumns - 1));
    if (xa > xb) return;
    const Map map(w);
    const unsigned mode = w.mode();
    // Block rows first..last are inside the window.
    const int first = std::max(w.GY - top, 0);
    const int last = static_cast<int>(std::min<int64_t>(int64_t{w.GY} + w.H - top, kBlockRows - 1));
    const int32_t sx = w.MX + eye.sign * w.MP + (xa - x0);
    for (int r = first; r <= last;) {
        const int32_t j = top + r - w.GY;
        if (mode == 2) {
            drawAffineRow(d, map, w, eye, eye.pixels->rows[r], xa, xb, x0, j);
            ++r;
        } else if (mode == 1) {
            const int32_t offset =
                signExtend(d.memory.halfword(kBgMapBase + 2 * w.paramBase +
                                             4 * static_cast<uint32_t>(j) + eye.hbiasColumn),
                           13);
            drawMapRows(d, map, *eye.pixels, r, 1, xa, xb, sx + offset, w.MY + j);
            ++r;
        } else {
            // As many rows as stay in this row of map cells.
            const int32_t sy = w.MY + j;
            const int count = std::min(last - r + 1, 8 - static_cast<int>(sy & 7));
            drawMapRows(d, map, *eye.pixels, r, count, xa, xb, sx, sy);
            r += count;
        }
    }
}

// Object group g: objects SPT[g-1]+1 to SPT[g] (0 to SPT0 for group 0), the highest number
// drawn first so the lowest ends in front. A group whose SPT is below the previous one's
// counts down through 0 and on from 1023.
void drawObjectGroup(const Drawing& d, unsigned g, const Eye* eyes, int eyeCount, int top) {
    const Memory& m = d.memory;
    const uint32_t last = d.vip.SPT[g] & 0x3FF;
    const uint32_t count = g == 0 ? last + 1 : ((last - (d.vip.SPT[g - 1] & 0x3FF)) & 0x3FF);
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t at = kObjectTable + 8 * ((last - k) & 0x3FF);
        // JY counts in 8 bits, so an object reaching past row 255 comes back at the top.
        const uint32_t jy = m.halfword(at + 4);
        const uint32_t firstRow = static_cast<uint32_t>(top) - jy;
        if ((firstRow & 0xFF) >= 8 && ((firstRow + 7) & 0xFF) >= 8) continue;
        const uint16_t jx = m.halfword(at);
        const uint16_t flags = m.halfword(at + 2);
        const uint16_t cell = m.halfword(at + 6);
        for (int e = 0; e < eyeCount; ++e) {
            const Eye& eye = eyes[e];
            if (!(flags & eye.enable)) continue;
            const int x = signExtend((jx + eye.sign * signExtend(flags & 0x3FF, 10)) & 0x3FF, 10);
            if (x < -7 || x >= kScreenColumns) continue;
            for (int r = 0; r < kBlockRows; ++r) {
                const uint32_t cy = (firstRow + static_cast<uint32_t>(r)) & 0xFF;
                if (cy >= 8) continue;
                const uint16_t bits = m.characterRow(cell, cell & 0x1000 ? 7 - cy : cy);
                if (bits)
                    put8(eye.pixels->rows[r], x,
                         expandRow(d.object[cell >> 14].quads(), bits, cell & 0x2000));
            }
        }
    }
}

// A column's 8 rows of one block are one halfword, row r in bits 2r+1..2r: eight columns
// are gathered at once, rows 0-3 into the low bytes and rows 4-7 into the high ones.
void packBlock(const BlockPixels& p, uint8_t* frameBuffer, unsigned block) {
    for (int c = 0; c < kScreenColumns; c += 8) {
        uint64_t low = 0, high = 0;
        for (int r = 0; r < 4; ++r) {
            low |= loadLE<uint64_t>(p.rows[r] + kMargin + c) << (2 * r);
            high |= loadLE<uint64_t>(p.rows[r + 4] + kMargin + c) << (2 * r);
        }
        for (int k = 0; k < 8; ++k)
            store16(
                frameBuffer + 64 * (c + k) + 2 * block,
                static_cast<uint16_t>(((low >> (8 * k)) & 0xFF) | ((high >> (8 * k)) & 0xFF) << 8));
    }
}

void drawBlockWith(const Drawing& d, uint8_t* vram, unsigned pair, unsigned block) {
    if (block >= kDrawBlocks) return;
    BlockPixels left, right;
    Eye eyes[2];
    int eyeCount = 0;
    if (d.settings.plainLeftEye) {
        eyes[eyeCount++] = {&left, 0, 0x8000, 0, kLeftFrameBufferAt[pair & 1]};
    } else {
        eyes[eyeCount++] = {&left, -1, 0x8000, 0, kLeftFrameBufferAt[pair & 1]};
        eyes[eyeCount++] = {&right, 1, 0x4000, 2, kRightFrameBufferAt[pair & 1]};
    }
    const auto background = static_cast<uint8_t>(d.vip.BKCOL & 3);
    for (int e = 0; e < eyeCount; ++e)
        for (auto& row : eyes[e].pixels->rows)
            std::fill_n(row, kRowStride, background);

    const int top = static_cast<int>(block) * kBlockRows;
    unsigned group = 3;
    for (int n = 31; n >= 0; --n) {
        const uint16_t header = d.memory.halfword(kWorldTable + 32 * static_cast<uint32_t>(n));
        if (header & 0x40) break; // END
        if (((header >> 12) & 3) == 3) {
            // Every object world takes the next group, shown to an eye or not; the group
            // counter is two bits wide and comes round to 3 after 0.
            const unsigned g = group;
            group = (group - 1) & 3;
            Eye shown[2];
            int shownCount = 0;
            for (int e = 0; e < eyeCount; ++e)
                if (header & eyes[e].enable) shown[shownCount++] = eyes[e];
            if (shownCount) drawObjectGroup(d, g, shown, shownCount, top);
            continue;
        }
        if (!(header & 0xC000)) continue;
        const World w = readWorldEntry(d.memory, static_cast<unsigned>(n));
        for (int e = 0; e < eyeCount; ++e)
            if (header & eyes[e].enable) drawBackgroundWorld(d, w, eyes[e], top);
    }

    for (int e = 0; e < eyeCount; ++e)
        packBlock(*eyes[e].pixels, vram + eyes[e].frameBuffer, block);
}

} // namespace

void drawBlock(uint8_t* vram, const VipRegisters& vip, unsigned pair, unsigned block,
               const DrawSettings& settings) {
    drawBlockWith(Drawing(vram, vip, settings), vram, pair, block);
}

void drawFrameBuffers(uint8_t* vram, const VipRegisters& vip, unsigned pair,
                      const DrawSettings& settings) {
    const Drawing d(vram, vip, settings);
    for (unsigned b = 0; b < kDrawBlocks; ++b)
        drawBlockWith(d, vram, pair, b);
}
