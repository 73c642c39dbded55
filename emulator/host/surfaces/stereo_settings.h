// The picture's stereo mode and colours as the settings give them.
#pragma once

#include "video/stereo.h"

// "Stereo", "Colour", "LeftColour" and "RightColour" from the settings store; colours keep
// their low 24 bits.
StereoSettings readStereoSettings();
