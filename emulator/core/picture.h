// The display's picture of a console (see korrin::Picture), taken by the emulation thread at
// a frame boundary: the display draws only from such a copy, never from the memory the
// processor is writing.
#pragma once

#include "korrin/korrin.h"

struct Console;

void takePicture(const Console& console, korrin::Picture& picture);
// Whether a picture taken of the console now would be the one given.
bool samePicture(const Console& console, const korrin::Picture& picture);
