#include "video/renderer.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <span>

#include "video/video_memory.h"

namespace {

constexpr Rect kScreen{0, 0, kScreenWidth, kScreenHeight};

// Map source positions above 512 fold back into the layer; 512 and below stay as they
// are, so a window reaching past the layer edge is simply not shown.
int32_t foldSource(int32_t v) {
    return v > 512 ? v % 512 : v;
}

uint64_t reverseBytes(uint64_t v) {
#if defined(__GNUC__) || defined(__clang__)
    return __builtin_bswap64(v);
#else
    return byteswap(v);
#endif
}

} // namespace

bool EyeView::showsWorld(const WorldAttributes& world) const {
    return eye == Eye::Left ? world.LON() : sign != 0 && world.RON();
}

LayerRenderer::LayerRenderer(LayerOutput& output) : LayerRenderer(output, ownFlag_) {}

LayerRenderer::LayerRenderer(LayerOutput& output, std::atomic<bool>& frameInProgress)
    : output_(output), layer_(std::make_unique<LayerBitmap>()), frameInProgress_(frameInProgress) {
    applyBrightness(0);
}

void LayerRenderer::applyBrightness(int b) {
    ::applyBrightness(layer_->colours, b);
}

void LayerRenderer::setStereo(const StereoSettings& settings) {
    stereo_ = settings;
    viewCount_ = 0;
    if (settings.mode == StereoMode::LeftEye) {
        views_[viewCount_++] = {Eye::Left, 0};
    } else {
        if (drawsEye(settings.mode, Eye::Left)) views_[viewCount_++] = {Eye::Left, -1};
        if (drawsEye(settings.mode, Eye::Right)) views_[viewCount_++] = {Eye::Right, 1};
    }
    output_.setStereo(settings);
}

bool LayerRenderer::renderFrame() {
    if (frameInProgress_.exchange(true)) return false;
    for (int v = 0; v < viewCount_; ++v) {
        output_.selectEye(views_[v].eye);
        output_.clearFrame();
    }
    const auto shade = static_cast<uint8_t>(source_ ? (source_->vip.BKCOL & 3) * 85 : 0);
    layer_->pixels.fill(shade);
    // When the upload fails the surface still holds something; copy it all the same.
    uploadLayer();
    for (int v = 0; v < viewCount_; ++v) {
        output_.selectEye(views_[v].eye);
        copyLayer(kScreen, kScreen);
    }
    // Before the first snapshot there is nothing but the background.
    if (source_) drawWorlds();
    output_.presentFrame();
    frameInProgress_ = false;
    return true;
}

void LayerRenderer::drawWorlds() {
    const uint8_t* vram = this->vram();
    // The plain left eye knows no right-eye flag; with both eyes a world shown to either
    // eye is drawn (and an object world uses up its group even where only one eye sees it).
    const bool plain = views_[0].sign == 0;
    int group = 3;
    for (int w = 31; w >= 0; --w) {
        const WorldAttributes world = readWorld(vram, static_cast<uint32_t>(w));
        if (world.END()) break;
        if (!world.LON() && (plain || !world.RON())) continue;
        drawWorld(world, group);
    }
    overlayFrameBuffer();
}

void LayerRenderer::copyForEye(const EyeView& view, Rect destination, Rect source) {
    clipToScreen(destination, source);
    output_.selectEye(view.eye);
    copyLayer(destination, source);
}

void LayerRenderer::drawWorld(const WorldAttributes& world, int& group) {
    const int32_t my = foldSource(world.MY);
    const int32_t w = static_cast<int32_t>(world.W);
    const int32_t h = static_cast<int32_t>(world.H);
    const std::span<const EyeView> views(views_, static_cast<size_t>(viewCount_));
    if (world.mode() == WorldMode::Obj) {
        const int g = group;
        // After group 0 every further object world draws group 0 again.
        if (group > 0) --group;
        for (const EyeView& view : views) {
            if (!view.showsWorld(world)) continue;
            drawObjectGroup(g, view);
            if (uploadLayer()) {
                output_.selectEye(view.eye);
                copyLayer(kScreen, kScreen);
            }
        }
        return;
    }
    if (std::none_of(views.begin(), views.end(),
                     [&](const EyeView& v) { return v.showsWorld(world); }))
        return;
    switch (world.mode()) {
    case WorldMode::Normal: {
        if (!drawBgMapSegment(world.mapBase()) || !uploadLayer()) return;
        for (const EyeView& view : views) {
            if (!view.showsWorld(world)) continue;
            const int32_t mx = foldSource(world.MX + view.sign * world.MP);
            const int32_t gx = world.GX + view.sign * world.GP;
            copyForEye(view, {gx, world.GY, gx + w + 1, world.GY + h + 1},
                       {mx, my, mx + w + 1, my + h + 1});
        }
        return;
    }
    case WorldMode::HBias: {
        // The whole table must lie inside video memory, or the world is not drawn; the
        // right eye reads the second halfword of each line as well.
        const uint32_t table = kBgMapBase + 2 * world.PARAM_BASE;
        if (table + 4 * world.H + 2 > kVideoMemorySize) return;
        if (!drawBgMapSegment(world.mapBase()) || !uploadLayer()) return;
        const uint8_t* vram = this->vram();
        for (const EyeView& view : views) {
            if (!view.showsWorld(world)) continue;
            const uint32_t column = view.eye == Eye::Right ? 2 : 0;
            if (table + 4 * world.H + column + 2 > kVideoMemorySize) continue;
            const int32_t mx = foldSource(world.MX + view.sign * world.MP);
            const int32_t gx = world.GX + view.sign * world.GP;
            for (int32_t k = 0; k <= h; ++k) {
                const int32_t offset = static_cast<int16_t>(load16(vram + table + 4 * k + column));
                // The window is W pixels wide in this mode.
                copyForEye(view, {gx - offset, world.GY + k, gx - offset + w, world.GY + k + 1},
                           {mx, my + k, mx + w, my + k + 1});
            }
        }
        return;
    }
    case WorldMode::Affin: {
        // No transformation: the map's top-left corner is copied unscaled. MP and the
        // parameter table's per-line parallax belong to the transformation; GP still
        // moves the window on the screen.
        if (!drawBgMapSegment(world.mapBase()) || !uploadLayer()) return;
        for (const EyeView& view : views) {
            if (!view.showsWorld(world)) continue;
            const int32_t gx = world.GX + view.sign * world.GP;
            copyForEye(view, {gx, world.GY, gx + w + 1, world.GY + h + 1}, {0, 0, w + 1, h + 1});
        }
        return;
    }
    case WorldMode::Obj: return;
    }
}

template <bool Or>
inline void LayerRenderer::drawCharacter(int32_t x, int32_t y, uint32_t n, const RowLevels& levels,
                                         bool hflip, bool vflip) {
    // A character reaching past the layer's left or top edge (or its far edges) is
    // dropped whole, never clipped.
    if (x < 0 || x > kLayerSize - 8 || y < 0 || y > kLayerSize - 8) return;
    const std::optional<uint32_t> at = characterAt(n);
    if (!at) return;
    const uint8_t* character = vram() + *at;
    // Rows are stored bottom-up: one row down the picture is 512 bytes back in memory.
    uint8_t* out = layer_->row(y + (vflip ? 7 : 0)) + x;
    const ptrdiff_t step = vflip ? kLayerSize : -kLayerSize;
    // A row is eight level bytes, pixel 0 lowest; a horizontal flip reverses the bytes.
    for (int r = 0; r < 8; ++r, out += step) {
        const uint16_t bits = load16(character + 2 * r);
        uint64_t row = levels.quad[bits & 0xFF] | uint64_t{levels.quad[bits >> 8]} << 32;
        if (hflip) row = reverseBytes(row);
        if constexpr (Or) row |= loadLE<uint64_t>(out);
        storeLE<uint64_t>(out, row);
    }
}

bool LayerRenderer::drawBgMapSegment(uint32_t segment) {
    const std::optional<uint32_t> base = bgMapSegmentAt(segment);
    if (!base) return false;
    RowLevels levels[4];
    for (int k = 0; k < 4; ++k)
        levels[k] = expandLevels(paletteOf(PaletteKind::Background, k));
    const uint8_t* map = vram() + *base;
    for (int r = 0; r < 64; ++r) {
        for (int c = 0; c < 64; ++c) {
            const uint16_t e = load16(map + 128 * r + 2 * c);
            drawCharacter<false>(8 * c, 8 * r, e & 0x7FF, levels[e >> 14], e & 0x2000, e & 0x1000);
        }
    }
    return true;
}

void LayerRenderer::drawObjectGroup(int group, const EyeView& view) {
    group &= 3;
    RowLevels levels[4];
    for (int k = 0; k < 4; ++k)
        levels[k] = expandLevels(paletteOf(PaletteKind::Object, k));
    const VipRegisters& vip = source_->vip;
    const uint32_t last = vip.SPT[group] & 0x3FF;
    uint32_t first = 0;
    if (group > 0) {
        // The object at the previous group's end belongs to both groups; when this group
        // ends below the previous one it runs down to object 0.
        const uint32_t previous = vip.SPT[group - 1] & 0x3FF;
        if (last >= previous) first = previous;
    }
    layer_->pixels.fill(0);
    const uint8_t* vram = this->vram();
    for (uint32_t i = last + 1; i-- > first;) {
        const ObjectAttributes object = readObject(vram, i);
        if (!(view.eye == Eye::Left ? object.LON() : object.RON())) continue;
        orCharacter(object.JX + view.sign * object.JP(), object.JY, object.number(),
                    levels[object.palette()], object.hflip(), object.vflip());
    }
}

void LayerRenderer::putCharacter(int32_t x, int32_t y, uint32_t n, const RowLevels& levels,
                                 bool hflip, bool vflip) {
    drawCharacter<false>(x, y, n, levels, hflip, vflip);
}

void LayerRenderer::orCharacter(int32_t x, int32_t y, uint32_t n, const RowLevels& levels,
                                bool hflip, bool vflip) {
    drawCharacter<true>(x, y, n, levels, hflip, vflip);
}

void LayerRenderer::putCharacter(int32_t x, int32_t y, uint32_t n, const LevelTable& levels,
                                 bool hflip, bool vflip) {
    drawCharacter<false>(x, y, n, expandLevels(levels), hflip, vflip);
}

void LayerRenderer::orCharacter(int32_t x, int32_t y, uint32_t n, const LevelTable& levels,
                                bool hflip, bool vflip) {
    drawCharacter<true>(x, y, n, expandLevels(levels), hflip, vflip);
}

void LayerRenderer::overlayFrameBuffer() {
    for (int v = 0; v < viewCount_; ++v) {
        const Eye eye = views_[v].eye;
        const uint8_t* frameBuffer =
            vram() + (eye == Eye::Right ? kRightFrameBuffer0 : kFrameBuffer0);
        // Fixed intensities: the frame buffer bypasses palettes and brightness registers.
        // Row by row, so the layer is written in order; the 24 KiB buffer stays in cache.
        for (uint32_t y = 0; y < 256; ++y) {
            uint8_t* out = layer_->row(static_cast<int>(y));
            const uint8_t* halfword = frameBuffer + 2 * (y >> 3);
            const uint32_t shift = 2 * (y & 7);
            for (uint32_t c = 0; c < kFrameBufferColumns; ++c)
                out[c] = static_cast<uint8_t>(((load16(halfword + 64 * c) >> shift) & 3) * 85);
        }
        if (uploadLayer()) {
            output_.selectEye(eye);
            copyLayer(kScreen, kScreen);
        }
    }
}

bool LayerRenderer::uploadLayer() {
    return output_.uploadLayer(*layer_);
}

void LayerRenderer::copyLayer(const Rect& destination, const Rect& source) {
    if (source.empty() || !source.inside(kLayerSize, kLayerSize)) return;
    output_.copyLayer(destination, source);
}

void LayerRenderer::clipToScreen(Rect& d, Rect& s) {
    d.left = std::min(d.left, kScreenWidth);
    d.top = std::min(d.top, kScreenHeight);
    const bool cutLeft = d.left < 0;
    const bool cutTop = d.top < 0;
    if (cutLeft) d.left = 0;
    if (cutTop) d.top = 0;
    if (d.right - d.left > kScreenWidth) d.right = d.left + kScreenWidth;
    if (d.bottom - d.top > kScreenHeight) d.bottom = d.top + kScreenHeight;
    d.right = std::max(std::min(d.right, kScreenWidth), 0);
    d.bottom = std::max(std::min(d.bottom, kScreenHeight), 0);
    // A window cut at its left or top keeps the right or bottom edge of its source.
    const int32_t width = d.right - d.left;
    const int32_t height = d.bottom - d.top;
    if (cutLeft)
        s.left = s.right - width;
    else
        s.right = s.left + width;
    if (cutTop)
        s.top = s.bottom - height;
    else
        s.bottom = s.top + height;
}
