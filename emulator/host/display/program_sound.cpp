#include "host/display/program_sound.h"

CSoundOutput& programSoundOutput() {
    static CSoundOutput* output = [] {
        // Never destroyed: the bus keeps pointing at it, and the audio device is closed
        // by the application's exit, before the library goes.
        auto* made = new CSoundOutput;
        installSoundUnit(made);
        return made;
    }();
    return *output;
}
