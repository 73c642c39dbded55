// One frame of the console: 400,000 clocks of its time. Every front-end runs the console
// through these.
#pragma once

#include <array>
#include <cstdint>

#include "core/console.h"

// The first frame after power-on, reset or a loaded state: the clock starts a fresh frame.
// Returns the instructions run.
uint64_t runFirstFrame(Console& console);
// The next frame, 400,000 clocks after the last one ended. Returns the instructions run.
uint64_t runFrame(Console& console);
// A frame of each of two consoles whose link ports are joined (see linkConnect), side by
// side in lock-step, each the first after a start (`first`) or the next. Returns the
// instructions each ran.
std::array<uint64_t, 2> runLinkedFrames(Console& a, bool aFirst, Console& b, bool bFirst);
