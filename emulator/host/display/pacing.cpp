#include "host/display/pacing.h"

#include <algorithm>
#include <chrono>

uint32_t millisecondClock() {
    using namespace std::chrono;
    return static_cast<uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool frameDueAt(int32_t fps, int32_t skip, uint32_t now, uint32_t& last) {
    const int64_t interval = std::max<int64_t>(0, 1000 / std::max(fps, 1) + int64_t{skip});
    if (static_cast<uint32_t>(now - last) > interval) {
        last = now;
        return true;
    }
    return false;
}
