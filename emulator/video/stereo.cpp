#include "video/stereo.h"

StereoMode stereoModeFrom(int value) {
    return value >= 0 && value <= 5 ? static_cast<StereoMode>(value) : StereoMode::LeftEye;
}
