// The display's surfaces in memory: what the renderer draws through when there is no
// display hardware. The frame surface is 384 x 224 in a window and 640 x 480 in full
// screen; the picture always sits at its top-left corner.
#pragma once

#include <functional>

#include "host/surfaces/surface.h"
#include "video/renderer.h"

enum class OutputMode { Windowed, FullScreen };

class SoftwareOutput : public LayerOutput {
  public:
    explicit SoftwareOutput(OutputMode mode = OutputMode::Windowed);

    OutputMode mode() const { return mode_; }
    // The uploaded layer. Uploads are converted as they are copied from; reading the
    // surface converts the last upload in full, so call it before the layer changes again.
    const Surface& layerSurface();
    Surface& frameSurface() { return frameSurface_; }
    const Surface& frameSurface() const { return frameSurface_; }

    // Called by presentFrame with the whole frame surface, on the rendering thread.
    using PresentHandler = std::function<void(const Surface& frame)>;
    void setPresentHandler(PresentHandler handler) { presentHandler_ = std::move(handler); }

    void restoreLostSurfaces() override;
    void clearFrame() override;
    bool uploadLayer(const LayerBitmap& layer) override;
    void copyLayer(const Rect& destination, const Rect& source) override;
    void presentFrame() override;

  private:
    OutputMode mode_;
    Surface layerSurface_;
    Surface frameSurface_;
    const LayerBitmap* pending_ = nullptr; // uploaded, not yet converted onto layerSurface_
    uint32_t colours_[256] = {};
    PresentHandler presentHandler_;
};
