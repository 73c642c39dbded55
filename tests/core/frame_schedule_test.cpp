// Real-time pacing of console frames: an absolute schedule at the chosen speed, with no
// catch-up burst after a stall.
#include <gtest/gtest.h>

#include <chrono>

#include "host/runner/frame_schedule.h"

namespace {

using namespace std::chrono_literals;
using Clock = FrameSchedule::Clock;

TEST(FrameSchedule, PeriodFollowsTheSpeed) {
    struct Case {
        int speed;
        Clock::duration period;
    };
    for (const Case& c : {Case{100, 20ms}, Case{50, 40ms}, Case{200, 10ms}, Case{400, 5ms},
                          Case{0, Clock::duration::zero()}})
        EXPECT_EQ(FrameSchedule::period(c.speed), c.period) << c.speed;
}

TEST(FrameSchedule, FramesFallOnAnAbsoluteScheduleWhateverTheWakeUpJitter) {
    FrameSchedule schedule;
    const Clock::time_point start = Clock::time_point() + 1000s;
    schedule.start(start);
    // Frame k, which ran for a few milliseconds, is held until k periods after the start.
    Clock::time_point now = start + 3ms;
    for (int k = 1; k <= 500; ++k) {
        const Clock::time_point due = schedule.nextFrame(now);
        ASSERT_EQ(due, start + k * 20ms) << k;
        now = due + std::chrono::microseconds(k % 7 * 300) + 4ms; // woke up a little late
    }
}

TEST(FrameSchedule, AStallRestartsTheScheduleWithoutCatchUpFrames) {
    FrameSchedule schedule;
    const Clock::time_point start = Clock::time_point() + 1000s;
    schedule.start(start);
    EXPECT_EQ(schedule.nextFrame(start + 5ms), start + 20ms);
    // The host stalls for half a second after the frame due at 20 ms (more than kMaxLag).
    const Clock::time_point late = start + 520ms;
    EXPECT_EQ(schedule.nextFrame(late), Clock::time_point::min()); // one frame now...
    EXPECT_EQ(schedule.nextFrame(late + 3ms), late + 20ms);        // ...then the normal pace
    EXPECT_EQ(schedule.nextFrame(late + 21ms), late + 40ms);
}

TEST(FrameSchedule, AShortLagIsMadeUpByTheNextFrames) {
    FrameSchedule schedule;
    const Clock::time_point start = Clock::time_point() + 1000s;
    schedule.start(start);
    // The frame due at 20 ms started at 90 ms: the frames due by then run at once, and
    // the schedule goes on where it was.
    EXPECT_EQ(schedule.nextFrame(start + 90ms), start + 20ms);
    EXPECT_EQ(schedule.nextFrame(start + 91ms), start + 40ms);
    EXPECT_EQ(schedule.nextFrame(start + 92ms), start + 60ms);
    EXPECT_EQ(schedule.nextFrame(start + 93ms), start + 80ms);
    EXPECT_EQ(schedule.nextFrame(start + 94ms), start + 100ms);
}

TEST(FrameSchedule, SpeedChangesAndUnlimitedSpeed) {
    FrameSchedule schedule;
    const Clock::time_point start = Clock::time_point() + 1000s;
    schedule.setSpeed(0);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(schedule.nextFrame(start + k * 1ms), Clock::time_point::min());
    schedule.setSpeed(200); // a new speed starts a new schedule
    EXPECT_EQ(schedule.nextFrame(start + 10ms), Clock::time_point::min());
    EXPECT_EQ(schedule.nextFrame(start + 11ms), start + 20ms);
    schedule.setSpeed(-5);
    EXPECT_EQ(schedule.speed(), 0);
}

} // namespace
