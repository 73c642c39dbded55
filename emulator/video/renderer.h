// Shows the console's pictures as its display does: each eye's frame buffer of the pair
// the display shows, its 2-bit shades lit through the brightness registers, written into
// the 512 x 512 layer, uploaded to a surface and copied onto that eye's frame. The left eye
// alone by default; the other stereo modes show one or both eyes. The surfaces themselves
// belong to the output behind LayerOutput.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "korrin/korrin.h"
#include "video/layer.h"
#include "video/stereo.h"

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
    // The eye's whole picture from the uploaded layer: the area copied with every pixel,
    // black included, and the rest of the frame black. Outputs that can do it in one pass
    // do; this is the same in two.
    virtual void showLayer(const Rect& area) {
        clearFrame();
        copyLayer(area, area);
    }
    // Shows the frame surface.
    virtual void presentFrame() = 0;
    // How the eyes' frames make up the picture; outputs of one picture ignore it.
    virtual void setStereo(const StereoSettings&) {}
    // The eye whose frame clearFrame and copyLayer work on from now on.
    virtual void selectEye(Eye) {}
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
    void setSource(const korrin::Picture* source) { source_ = source; }
    const korrin::Picture* source() const { return source_; }

    // Renders one frame from the source and presents it. Returns false, doing nothing,
    // while another renderFrame with the same frame-in-progress flag runs.
    bool renderFrame();
    bool renderFrame(const korrin::Picture& source) {
        setSource(&source);
        return renderFrame();
    }

    // Writes an eye's frame buffer into the layer (rows 0-223, columns 0-383) as the
    // display lights it.
    void showFrameBuffer(Eye eye);
    bool uploadLayer();
    // Copies nothing for an empty source or one not wholly inside the layer.
    void copyLayer(const Rect& destination, const Rect& source);
    static void clipToScreen(Rect& destination, Rect& source);

    LayerBitmap& layer() { return *layer_; }
    const LayerBitmap& layer() const { return *layer_; }

  private:
    LayerOutput& output_;
    std::unique_ptr<LayerBitmap> layer_;
    const korrin::Picture* source_ = nullptr;
    std::atomic<bool> ownFlag_{false};
    std::atomic<bool>& frameInProgress_;
    StereoSettings stereo_;
    Eye views_[2] = {Eye::Left, Eye::Right};
    // Level tables for whole column halves, one for each column-table repeat in use.
    std::vector<std::array<uint32_t, 256>> quads_;
    int viewCount_ = 1;
};
