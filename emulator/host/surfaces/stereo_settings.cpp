#include "host/surfaces/stereo_settings.h"

#include "services/settings.h"

StereoSettings readStereoSettings() {
    auto colour = [](const char* name) {
        return static_cast<uint32_t>(readOption(name)) & 0xFFFFFF;
    };
    StereoSettings s;
    s.mode = stereoModeFrom(readOption(kStereo));
    s.colour = colour(kColour);
    s.leftColour = colour(kLeftColour);
    s.rightColour = colour(kRightColour);
    return s;
}
