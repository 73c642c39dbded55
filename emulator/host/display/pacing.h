// Frame pacing for the display thread: a frame is due once more than 1000 / fps + skip
// milliseconds have passed since the last one, on a wrapping 32-bit millisecond clock.
#pragma once

#include <cstdint>

// The steady millisecond count (time since the system started, as the multimedia timer
// gives it); wraps past 2^32.
uint32_t millisecondClock();

// The pacing rule. last is the time of the last rendered frame and is set to now when a
// frame is due. An fps below 1 counts as 1, and an interval below zero as zero, so no
// stored value stops the picture or divides by zero.
bool frameDueAt(int32_t fps, int32_t skip, uint32_t now, uint32_t& last);

// What the display thread asks of the application object: whether a frame is due now,
// and the display thread's priority ("Display": 1 idle, 2 normal, 3 highest, 4 time
// critical).
class DisplayPacer {
  public:
    virtual ~DisplayPacer() = default;
    virtual bool frameDue() = 0;
    virtual int displayPriority() const = 0;
};
