// The settings of the one run of the program.
#include "run_settings.h"

RunSettings settings;
