// What the display thread needs of the host's time and of the application object.
#pragma once

#include <cstdint>

// The steady millisecond count (time since the system started, as the multimedia timer
// gives it); wraps past 2^32.
uint32_t millisecondClock();

// What the display thread asks of the application object: its priority ("Display": 1 idle,
// 2 normal, 3 highest, 4 time critical).
class DisplayPacer {
  public:
    virtual ~DisplayPacer() = default;
    virtual int displayPriority() const = 0;
};
