// The core's options as the front-end shows them: the stereo mode and its colours, the
// display colour and brightness, the timing, the sound and the fixed shades.
// Announced as core options version 2 where the front-end has them, as variables
// otherwise; read back by key.
#pragma once

#include <libretro.h>

#include "korrin/korrin.h"
#include "video/stereo.h"

namespace retro_options {

struct PictureOptions {
    StereoSettings stereo;
    int brightness = 0; // -5..5, as the desktop's "Brtness"
    bool sound = true;  // the sound reaches the front-end; silence of the same length if not
};

// The value the front-end holds for a key, or nullptr when it has none.
using OptionReader = const char* (*)(const char* key);

void announce(retro_environment_t environment);
// Values the reader does not have, or does not know, read as the option's default.
void read(OptionReader reader, PictureOptions& picture, korrin::CoreOptions& core);

} // namespace retro_options
