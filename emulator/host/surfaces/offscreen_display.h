// A display without a window: renders frames from a video snapshot into memory surfaces. The
// headless runner, tests and benchmarks use it; the desktop display builds on the same
// LayerRenderer and SoftwareOutput.
#pragma once

#include "host/surfaces/png_image.h"
#include "host/surfaces/software_output.h"
#include "video/renderer.h"

class OffscreenDisplay {
  public:
    explicit OffscreenDisplay(OutputMode mode = OutputMode::Windowed);

    // What starting the display thread does for the picture: the colour table from the
    // "Brtness" setting.
    void readBrightnessSetting();
    void applyBrightness(int b) { renderer_.applyBrightness(b); }
    // "Stereo" and the display colours from the settings store.
    void readStereoSettings();
    void setStereo(const StereoSettings& settings) { renderer_.setStereo(settings); }

    // One frame into the frame surface from the renderer's source (see
    // LayerRenderer::setSource) or from the snapshot given; false when another frame was in
    // progress.
    bool renderFrame() { return renderer_.renderFrame(); }
    bool renderFrame(const korrin::Picture& source) { return renderer_.renderFrame(source); }

    // The picture of the last frame: 384 x 224, or 768 x 224 side by side.
    RgbImage picture() const;
    bool writePicture(const std::string& path, std::string* error = nullptr) const;

    LayerRenderer& renderer() { return renderer_; }
    SoftwareOutput& output() { return output_; }
    const SoftwareOutput& output() const { return output_; }

  private:
    SoftwareOutput output_;
    LayerRenderer renderer_;
};
