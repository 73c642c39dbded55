// Draws the console's pictures: each world whole into the 512 x 512 layer, the layer
// uploaded to a surface and a rectangle of it copied onto the frame, black being
// transparent. By default only the left eye, without parallax; the other stereo modes draw
// one or both eyes as the hardware does, each layer drawn once and copied into every eye's
// frame. The surfaces themselves belong to the output behind LayerOutput.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "core/video_snapshot.h"
#include "video/layer.h"
#include "video/palette.h"
#include "video/stereo.h"

struct WorldAttributes;

// The surfaces a renderer draws through: the display's layer and frame surfaces.
class LayerOutput {
  public:
    virtual ~LayerOutput() = default;
    // Fills the frame surface with black.
    virtual void clearFrame() = 0;
    // Converts the layer through its colour table onto the layer surface; false when
    // the surface cannot be drawn on.
    virtual bool uploadLayer(const LayerBitmap& layer) = 0;
    // Copies from the layer surface to the frame surface, black source pixels left out.
    // The renderer passes only non-empty source rectangles inside the layer.
    virtual void copyLayer(const Rect& destination, const Rect& source) = 0;
    // Shows the frame surface.
    virtual void presentFrame() = 0;
    // How the eyes' frames make up the picture; outputs of one picture ignore it.
    virtual void setStereo(const StereoSettings&) {}
    // The eye whose frame clearFrame and copyLayer work on from now on.
    virtual void selectEye(Eye) {}
};

// One eye as the renderer draws it. Parallax sign: -1 left, +1 right, 0 for the plain
// left eye (no parallax, right-eye flags never read).
struct EyeView {
    Eye eye = Eye::Left;
    int sign = 0;

    bool showsWorld(const WorldAttributes& world) const;
};

class LayerRenderer {
  public:
    // frameInProgress: the flag that makes a second renderFrame return at once while one
    // runs; renderers given the same flag exclude each other (the desktop's displays share
    // one). Without it the renderer has a flag of its own.
    explicit LayerRenderer(LayerOutput& output);
    LayerRenderer(LayerOutput& output, std::atomic<bool>& frameInProgress);

    // Fills the layer's colour table for the "Brtness" setting b.
    void applyBrightness(int b);
    // The stereo mode and colours, handed on to the output. Not while a frame is drawn.
    void setStereo(const StereoSettings& settings);
    const StereoSettings& stereo() const { return stereo_; }

    // The video state the renderer draws from; it must stay unchanged while a frame is
    // drawn. nullptr (the start): the picture is black.
    void setSource(const VideoSnapshot* source) { source_ = source; }
    const VideoSnapshot* source() const { return source_; }

    // Renders one frame from the source and presents it. Returns false, doing nothing,
    // while another renderFrame with the same frame-in-progress flag runs.
    bool renderFrame();
    bool renderFrame(const VideoSnapshot& source) {
        setSource(&source);
        return renderFrame();
    }

    void drawWorlds();
    // Fills the layer from one segment; false, leaving the layer alone, for 14 and 15.
    bool drawBgMapSegment(uint32_t segment);
    // Clears the layer and ORs in the group's objects as the eye sees them.
    void drawObjectGroup(int group, const EyeView& view = {});
    void putCharacter(int32_t x, int32_t y, uint32_t n, const LevelTable& levels, bool hflip,
                      bool vflip);
    void orCharacter(int32_t x, int32_t y, uint32_t n, const LevelTable& levels, bool hflip,
                     bool vflip);
    // The same with the levels widened once for many characters.
    void putCharacter(int32_t x, int32_t y, uint32_t n, const RowLevels& levels, bool hflip,
                      bool vflip);
    void orCharacter(int32_t x, int32_t y, uint32_t n, const RowLevels& levels, bool hflip,
                     bool vflip);
    void overlayFrameBuffer();
    bool uploadLayer();
    // Copies nothing for an empty source or one not wholly inside the layer.
    void copyLayer(const Rect& destination, const Rect& source);
    static void clipToScreen(Rect& destination, Rect& source);

    LayerBitmap& layer() { return *layer_; }
    const LayerBitmap& layer() const { return *layer_; }

  private:
    const uint8_t* vram() const { return source_->videoMemory; }
    LevelTable paletteOf(PaletteKind kind, int n) const {
        return paletteLevels(kind, n, source_->vip, source_->ignorePalettes);
    }

    template <bool Or>
    void drawCharacter(int32_t x, int32_t y, uint32_t n, const RowLevels& levels, bool hflip,
                       bool vflip);
    void drawWorld(const WorldAttributes& world, int& group);
    void copyForEye(const EyeView& view, Rect destination, Rect source);

    LayerOutput& output_;
    std::unique_ptr<LayerBitmap> layer_;
    const VideoSnapshot* source_ = nullptr;
    std::atomic<bool> ownFlag_{false};
    std::atomic<bool>& frameInProgress_;
    StereoSettings stereo_;
    EyeView views_[2] = {{Eye::Left, 0}, {Eye::Right, 1}};
    int viewCount_ = 1;
};
