// One frame of the console: 400,000 clocks of its time. Every front-end runs the console
// through these.
#pragma once

#include <cstdint>

#include "core/console.h"

// The first frame after power-on, reset or a loaded state: the clock starts a fresh frame.
// Returns the instructions run.
uint64_t runFirstFrame(Console& console);
// The next frame, 400,000 clocks after the last one ended. Returns the instructions run.
uint64_t runFrame(Console& console);
