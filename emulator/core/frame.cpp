#include "core/frame.h"

#include "core/cpu.h"
#include "core/cycles.h"
#include "core/hardware.h"
#include "core/sound_unit.h"

namespace {

// A batch of instructions that stands for one console frame of sound.
uint64_t instructionFrame(Console& c, int instructions) {
    soundBeginFrame(c, static_cast<uint64_t>(instructions), true);
    executeBatch(c, instructions);
    soundEndFrame(c);
    return static_cast<uint64_t>(instructions);
}

uint64_t consoleFrame(Console& c) {
    const uint64_t start = c.clock.frameEnd; // the last frame's end
    beginFrameCycles(c);
    vipBeginFrame(c, start);
    soundBeginFrame(c, kCyclesPerFrame, false);
    const uint64_t run = executeFrameCycles(c);
    soundEndFrame(c);
    return run;
}

} // namespace

// The start-up run before the first frame step: 2,097,152 instructions, or under console
// time one ordinary frame of 400,000 clocks (20 ms of the console's time).
uint64_t runFirstFrame(Console& c, bool consoleTime) {
    if (!consoleTime) return instructionFrame(c, kFirstBatchInstructions);
    restartConsoleClock(c);
    return consoleFrame(c);
}

uint64_t runFrame(Console& c, bool consoleTime) {
    if (!consoleTime) {
        onFrame(c);
        return instructionFrame(c, kFrameBatchInstructions);
    }
    c.frameParity = 1 - c.frameParity;
    return consoleFrame(c);
}
