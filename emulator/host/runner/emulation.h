// The emulation thread: one long first batch, then a frame step and a batch per frame.
#pragma once

#include <cstdint>

#include "core/console.h"

class CMachine;
class FrameSchedule;

inline constexpr int kFirstBatchInstructions = 0x200000; // 2,097,152
inline constexpr int kFrameBatchInstructions = 8000;     // one frame of emulated time

// The emulation thread's procedure; ends once `running` is seen false between batches.
void emulationThreadMain(CMachine* machine);

// What Start hands to the console, read from the settings: the interrupt switches, the
// "Sound", "NPalette" and "RAM" options, the "CPU" priority, "Timing" and "Speed", and the
// key map. Call it on the thread that owns the settings (the user-interface thread in the
// desktop program). timingDefault is the "Timing" a missing setting means.
StartOptions readStartOptions(int timingDefault = 0);

// The frame step between two frame batches: the sound unit's tick, then the console's frame.
void frameStep(Console& console);

// The start-up run before the first frame step: 2,097,152 instructions, or under console
// time one ordinary frame of 400,000 clocks. Returns the instructions run.
uint64_t runFirstFrame(Console& console, bool consoleTime);
// One frame: the frame step, then a frame's batch (8000 instructions, or 400,000 clocks).
uint64_t runFrame(Console& console, bool consoleTime);

// The emulation loop on the calling thread, without a thread and without waiting on
// `running`: the first batch (unless firstBatch is false, as after loading a state, which
// continues where it was taken), then `frames` frame steps. The options' timing chooses
// instruction frames or console time. With a schedule, each frame waits for its due time.
// Returns the instructions run.
uint64_t runEmulation(CMachine& machine, uint32_t frames, bool firstBatch = true,
                      FrameSchedule* schedule = nullptr);
uint64_t runEmulation(CMachine& machine, uint32_t frames, const StartOptions& options,
                      bool firstBatch = true, FrameSchedule* schedule = nullptr);
