// The program's one sound output. It is made on first use with no device, and routes the
// bus's sound triggers and the emulation thread's ticks to itself for the rest of the run.
#pragma once

#include "host/sound_output.h"

CSoundOutput& programSoundOutput();
