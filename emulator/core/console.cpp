#include "core/console.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "core/cpu.h"
#include "core/interrupts.h"
#include "core/timer.h"
#include "core/vip_unit.h"

namespace {
constexpr uint32_t kBlockSize = 1024;
} // namespace

const char* korrin::imageSizeError(uint64_t size) {
    if (size == 0) return "empty file";
    if (size > kMaxImageSize) return "larger than the 16 MiB cartridge area";
    if (size % kBlockSize != 0) return "size not a whole number of 1024-byte blocks";
    return nullptr;
}

Console::Console() {
    timerEvent = clock.addEvent("timer", timerDue);
    videoEvent = clock.addEvent("video unit", vipEvent);
    interruptEvent = clock.addEvent("interrupts", interruptDue);
    linkEvent = clock.addEvent("link port", linkDue);
}

void resetConsole(Console& c) {
    std::fill_n(c.videoMemory, kVideoMemorySize, uint8_t{0});
    std::fill_n(c.soundBlock, kSoundBlockSize, uint8_t{0});
    std::fill_n(c.workRam, kWorkRamSize, uint8_t{0});
    soundReset(c);
    resetHardwareRegisters(c);
    vipReset(c);
    c.halted = false;
    c.cpu.r[0] = 0;
    c.cpu.PC = 0xFFFFFFF0;
    c.cpu.sr[ECR] = 0x0000FFF0;
    c.cpu.sr[PSW] = 0x00008000;
    c.cpu.sr[PIR] = 0x00008300;
    c.cpu.sr[TKCW] = 0x000000E0;
}
