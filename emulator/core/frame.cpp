#include "core/frame.h"

#include "core/cpu.h"
#include "core/cycles.h"
#include "core/sound_unit.h"
#include "core/vip_unit.h"

namespace {

uint64_t consoleFrame(Console& c) {
    const uint64_t start = c.clock.frameEnd; // the last frame's end
    beginFrameCycles(c);
    vipBeginFrame(c, start);
    soundBeginFrame(c);
    const uint64_t run = executeFrameCycles(c);
    soundEndFrame(c);
    return run;
}

} // namespace

uint64_t runFirstFrame(Console& c) {
    restartConsoleClock(c);
    return consoleFrame(c);
}

uint64_t runFrame(Console& c) {
    c.frameParity = 1 - c.frameParity;
    return consoleFrame(c);
}
