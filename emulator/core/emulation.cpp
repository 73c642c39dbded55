// Placeholder until the processor lands: Start and Stop without an emulation thread.
#include "core/machine.h"

void CMachine::Start() {}

void CMachine::Stop() {
    running = false;
    if (thread_.joinable()) thread_.join();
    stopped = true;
    writeSaveFile(*this);
}
