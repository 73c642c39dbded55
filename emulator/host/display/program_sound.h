// The program's one sound output. It is made on first use with no device; every display
// connects its machine's console to it, so the console's sound triggers and the emulation
// thread's ticks reach it.
#pragma once

#include "host/sound_output.h"

CSoundOutput& programSoundOutput();

// The program's sound output once made, nullptr before.
SoundUnit* installedSoundUnit();
