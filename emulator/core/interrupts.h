// The one way the system interrupts the emulated program: level 0 keypad, 1 timer, 4 video.
#pragma once

struct Console;

void requestInterrupt(Console& console, int level);
