// Placeholder until the processor lands.
#include "core/interrupts.h"

void requestInterrupt(int) {}
