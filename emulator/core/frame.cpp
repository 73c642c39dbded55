#include "core/frame.h"

#include "core/cpu.h"
#include "core/cycles.h"
#include "core/hardware.h"

void frameStep(Console& c) {
    if (c.sound) c.sound->soundTick();
    onFrame(c);
}

// The start-up run before the first frame step: 2,097,152 instructions, or under console
// time one ordinary frame of 400,000 clocks (20 ms of the console's time).
uint64_t runFirstFrame(Console& c, bool consoleTime) {
    if (!consoleTime) {
        executeBatch(c, kFirstBatchInstructions);
        return kFirstBatchInstructions;
    }
    restartConsoleClock(c);
    beginFrameCycles(c);
    return executeFrameCycles(c);
}

uint64_t runFrame(Console& c, bool consoleTime) {
    frameStep(c);
    if (!consoleTime) {
        executeBatch(c, kFrameBatchInstructions);
        return kFrameBatchInstructions;
    }
    beginFrameCycles(c);
    return executeFrameCycles(c);
}
