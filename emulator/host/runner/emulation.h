// The emulation thread: the core's start-up run, then a frame at a time.
#pragma once

#include <cstdint>

#include "host/runner/machine.h"

class FrameSchedule;

// The emulation thread's procedure; ends once `running` is seen false between batches.
void emulationThreadMain(CMachine* machine);

// What Start hands to the console, read from the settings: the interrupt switches, the
// "Sound", "NPalette" and "RAM" options, the "CPU" priority, "Timing" and "Speed", and the
// key map. Call it on the thread that owns the settings (the user-interface thread in the
// desktop program). timingDefault is the "Timing" a missing setting means.
StartOptions readStartOptions(int timingDefault = kTimingDefault);

// The emulation loop on the calling thread, without a thread and without waiting on
// `running`: the first batch (unless firstBatch is false, as after loading a state, which
// continues where it was taken), then `frames` frame steps. With a schedule, each frame
// waits for its due time.
// Returns the instructions run.
uint64_t runEmulation(CMachine& machine, uint32_t frames, bool firstBatch = true,
                      FrameSchedule* schedule = nullptr);
uint64_t runEmulation(CMachine& machine, uint32_t frames, const StartOptions& options,
                      bool firstBatch = true, FrameSchedule* schedule = nullptr);
