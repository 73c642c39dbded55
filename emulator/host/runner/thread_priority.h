// The "CPU" and "Display" priority settings applied to the calling thread.
#pragma once

// 1 idle, 2 normal, 3 high, 4 highest; anything else normal. Best effort: a system that
// refuses a priority leaves the thread as it is.
void applyThreadPriority(int setting);
