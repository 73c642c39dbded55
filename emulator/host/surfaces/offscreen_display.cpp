#include "host/surfaces/offscreen_display.h"

#include <algorithm>

#include "host/surfaces/stereo_settings.h"
#include "services/settings.h"
#include "video/stereo.h"

OffscreenDisplay::OffscreenDisplay(OutputMode mode) : output_(mode), renderer_(output_) {}

void OffscreenDisplay::readBrightnessSetting() {
    applyBrightness(readOption(kBrtness));
}

void OffscreenDisplay::readStereoSettings() {
    setStereo(::readStereoSettings());
}

RgbImage OffscreenDisplay::picture() const {
    Rect areas[2];
    const int count = output_.pictureAreas(areas);
    RgbImage image;
    image.width = kScreenWidth * count;
    image.height = kScreenHeight;
    image.rgb.resize(static_cast<size_t>(image.width) * image.height * 3);
    // Row by row, each area's row placed after the previous area's.
    for (int a = 0; a < count; ++a) {
        const RgbImage part = toRgbImage(output_.frameSurface(), areas[a]);
        for (int y = 0; y < kScreenHeight; ++y)
            std::copy_n(part.rgb.data() + 3 * y * kScreenWidth, 3 * kScreenWidth,
                        image.rgb.data() +
                            3 * (static_cast<size_t>(y) * image.width + a * kScreenWidth));
    }
    return image;
}

bool OffscreenDisplay::writePicture(const std::string& path, std::string* error) const {
    return writePng(path, picture(), error);
}
