#include "host/surfaces/offscreen_display.h"

#include "core/settings.h"

OffscreenDisplay::OffscreenDisplay(OutputMode mode) : output_(mode), renderer_(output_) {}

void OffscreenDisplay::readBrightnessSetting() {
    applyBrightness(readOption(kBrtness));
}

RgbImage OffscreenDisplay::picture() const {
    return toRgbImage(output_.frameSurface(), {0, 0, kScreenWidth, kScreenHeight});
}

bool OffscreenDisplay::writePicture(const std::string& path, std::string* error) const {
    return writePng(path, picture(), error);
}
