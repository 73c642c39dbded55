// korrin [--start] [IMAGE]: the emulator's desktop program.
#include "app/emulator_app.h"

wxIMPLEMENT_APP(CEmulatorApp);
