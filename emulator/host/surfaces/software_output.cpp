#include "host/surfaces/software_output.h"

namespace {

int frameWidth(OutputMode mode) {
    return mode == OutputMode::FullScreen ? 640 : kScreenWidth;
}
int frameHeight(OutputMode mode) {
    return mode == OutputMode::FullScreen ? 480 : kScreenHeight;
}

} // namespace

SoftwareOutput::SoftwareOutput(OutputMode mode)
    : mode_(mode), layerSurface_(kLayerSize, kLayerSize),
      frameSurface_(frameWidth(mode), frameHeight(mode)) {}

void SoftwareOutput::restoreLostSurfaces() {
    if (layerSurface_.isLost()) layerSurface_.restore();
    if (frameSurface_.isLost()) frameSurface_.restore();
}

void SoftwareOutput::clearFrame() {
    frameSurface_.fill(kBlack);
}

bool SoftwareOutput::uploadLayer(const LayerBitmap& layer) {
    return uploadBitmap(layerSurface_, layer);
}

void SoftwareOutput::copyLayer(const Rect& destination, const Rect& source) {
    keyedCopy(frameSurface_, destination, layerSurface_, source);
}

void SoftwareOutput::presentFrame() {
    if (presentHandler_) presentHandler_(frameSurface_);
}
