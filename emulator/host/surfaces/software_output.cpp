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

const Surface& SoftwareOutput::layerSurface() {
    if (pending_) {
        uploadBitmap(layerSurface_, *pending_);
        pending_ = nullptr;
    }
    return layerSurface_;
}

// Every copy the renderer makes after an upload reads only its own rectangle, before the
// layer changes again, so the conversion is done there, for the copied pixels only.
bool SoftwareOutput::uploadLayer(const LayerBitmap& layer) {
    if (!bitmapColours(layer, colours_)) return false;
    pending_ = &layer;
    return true;
}

void SoftwareOutput::copyLayer(const Rect& destination, const Rect& source) {
    if (pending_ && destination.width() == source.width() &&
        destination.height() == source.height())
        keyedCopyFromBitmap(frameSurface_, destination, *pending_, colours_, source);
    else
        keyedCopy(frameSurface_, destination, layerSurface(), source);
}

void SoftwareOutput::presentFrame() {
    if (presentHandler_) presentHandler_(frameSurface_);
}
