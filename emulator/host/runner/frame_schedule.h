// Real-time pacing of console frames: frame k of a run ends at start + k x period, so
// rounding and sleeping late never add up to drift. A lag shorter than kMaxLag (a busy
// host) is made up by running the next frames without waiting; a longer one (the host
// stalled, the program was paused) starts a new schedule from now instead of being
// followed by a burst of catch-up frames.
#pragma once

#include <chrono>
#include <cstdint>

class FrameSchedule {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::duration kMaxLag = std::chrono::milliseconds(100);

    // speed: percent of the console's 50 frames per second; 0 means as fast as possible.
    void setSpeed(int percent);
    int speed() const { return speed_; }
    // A run's first frame starts now: the k-th call of nextFrame then answers start + k
    // periods.
    void start(Clock::time_point now) {
        started_ = true;
        due_ = now;
    }
    // Forget the schedule (after a pause or fast-forward): the next call of nextFrame
    // lets the next frame start at once and the schedule go on from there.
    void restart() { started_ = false; }

    // Called when a frame has just ended at now: the time until which it is held before the
    // next frame may start; Clock::time_point::min() when the next may start at once.
    // Advances the schedule by one frame.
    Clock::time_point nextFrame(Clock::time_point now);
    // Called when a frame has just ended: sleeps until the next may start.
    void holdToNextFrame();

    // One frame at the given speed; zero for speed 0.
    static Clock::duration period(int percent);

  private:
    int speed_ = 100;
    bool started_ = false;
    Clock::time_point due_{};
};
