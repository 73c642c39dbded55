#include "video/renderer.h"

#include <algorithm>
#include <atomic>
#include <iterator>

#include "video/palette.h"

namespace {

constexpr Rect kScreen{0, 0, kScreenWidth, kScreenHeight};
// A frame buffer's column holds its 224 rows in 28 halfwords, 8 rows each.
constexpr int kBlocks = kScreenHeight / 8;
constexpr int kBlockRows = 8;

uint16_t load16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

} // namespace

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
        views_[viewCount_++] = Eye::Left;
    } else {
        if (drawsEye(settings.mode, Eye::Left)) views_[viewCount_++] = Eye::Left;
        if (drawsEye(settings.mode, Eye::Right)) views_[viewCount_++] = Eye::Right;
    }
    output_.setStereo(settings);
}

bool LayerRenderer::renderFrame() {
    if (frameInProgress_.exchange(true)) return false;
    // Before the first snapshot, and while the display is off, the picture is black.
    const bool lit = source_ && source_->displayOn;
    for (int v = 0; v < viewCount_; ++v) {
        const Eye eye = views_[v];
        output_.selectEye(eye);
        if (lit) showFrameBuffer(eye);
        if (lit && uploadLayer())
            output_.showLayer(kScreen);
        else
            output_.clearFrame();
    }
    output_.presentFrame();
    frameInProgress_ = false;
    return true;
}

void LayerRenderer::showFrameBuffer(Eye eye) {
    const size_t side = eye == Eye::Right ? 1 : 0;
    const uint8_t* frameBuffer = source_->frameBuffers[side].data();
    const uint8_t* columnTable = source_->columnTables[side].data();
    // A column's 8 rows of a block are one halfword: a table turns its byte halves into
    // four levels each at once. Columns emit their column-table entry's repeat + 1 times,
    // so each repeat in use has a table of its own (in practice one).
    size_t tables = 0;
    int tableOf[kScreenWidth];
    int repeatOf[256];
    std::fill(std::begin(repeatOf), std::end(repeatOf), -1);
    for (int c = 0; c < kScreenWidth; ++c) {
        const uint8_t repeat = columnTable[2 * (255 - c / 4) + 1];
        if (repeatOf[repeat] < 0) {
            repeatOf[repeat] = static_cast<int>(tables);
            if (quads_.size() <= tables) quads_.emplace_back();
            const ShadeLevels levels = shadeLevels(source_->brightness, repeat);
            for (uint32_t b = 0; b < 256; ++b)
                quads_[tables][b] = levels[b & 3] | levels[(b >> 2) & 3] << 8 |
                                    levels[(b >> 4) & 3] << 16 | uint32_t{levels[b >> 6]} << 24;
            ++tables;
        }
        tableOf[c] = repeatOf[repeat];
    }
    // Pointers only once every table is made: making one may move the others.
    const uint32_t* columnQuads[kScreenWidth];
    for (int c = 0; c < kScreenWidth; ++c)
        columnQuads[c] = quads_[static_cast<size_t>(tableOf[c])].data();
    for (int block = 0; block < kBlocks; ++block) {
        uint8_t* rows[kBlockRows];
        for (int r = 0; r < kBlockRows; ++r)
            rows[r] = layer_->row(block * kBlockRows + r);
        for (int c = 0; c < kScreenWidth; ++c) {
            const uint16_t h = load16(frameBuffer + 64 * c + 2 * block);
            const uint32_t low = columnQuads[c][h & 0xFF], high = columnQuads[c][h >> 8];
            for (int r = 0; r < 4; ++r) {
                rows[r][c] = static_cast<uint8_t>(low >> (8 * r));
                rows[r + 4][c] = static_cast<uint8_t>(high >> (8 * r));
            }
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
