#include "host/runner/frame_schedule.h"

#include <thread>

void FrameSchedule::setSpeed(int percent) {
    if (percent < 0) percent = 0;
    if (percent != speed_) started_ = false; // a new rate starts a new schedule
    speed_ = percent;
}

FrameSchedule::Clock::duration FrameSchedule::period(int percent) {
    if (percent <= 0) return Clock::duration::zero();
    // 20 ms at speed 100, in nanoseconds so that no speed loses precision.
    return std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(20'000'000LL) *
                                                       100 / percent);
}

FrameSchedule::Clock::time_point FrameSchedule::nextFrame(Clock::time_point now) {
    const Clock::duration step = period(speed_);
    if (step == Clock::duration::zero()) return Clock::time_point::min();
    if (!started_) {
        // After a pause the frame that ended has long had its time; after fast-forward
        // it was short anyway: the next starts now.
        start(now);
        return Clock::time_point::min();
    }
    due_ += step;
    if (now - due_ > kMaxLag) {
        // A stall: drop the lost time rather than run to catch up.
        due_ = now;
        return Clock::time_point::min();
    }
    return due_;
}

void FrameSchedule::holdToNextFrame() {
    const auto due = nextFrame(Clock::now());
    if (due != Clock::time_point::min()) std::this_thread::sleep_until(due);
}
