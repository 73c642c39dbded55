#include "host/runner/emulation.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>

#include "host/runner/frame_schedule.h"
#include "host/runner/machine.h"
#include "host/runner/thread_priority.h"
#include "services/settings.h"

namespace {

// Holding Tab runs as fast as the host allows (key code).
constexpr uint8_t kFastForwardKey = 0x09;

} // namespace

korrin::CoreOptions coreOptions(const StartOptions& o) {
    korrin::CoreOptions core;
    core.consoleTiming = o.consoleTiming;
    core.keyIntOff = o.keyIntOff;
    core.timeIntOff = o.timeIntOff;
    core.displayIntOff = o.displayIntOff;
    core.ignorePalettes = o.ignorePalettes;
    core.plainLeftEye = o.plainLeftEye;
    return core;
}

void CMachine::applyStartOptions(const StartOptions& options) {
    core_.setOptions(coreOptions(options));
    keypad_.keyMap = options.keyMap;
    saveRam = options.saveRam;
    soundOn_ = options.soundOption;
    plainLeftEye_ = options.plainLeftEye;
}

uint64_t CMachine::runOneFrame() {
    core_.setKeypad(keypad_.held());
    core_.setPlainLeftEye(plainLeftEye_);
    const uint64_t run = core_.runFrame();
    if (sound_ && soundOn_) sound_->play(core_.sound());
    return run;
}

void CMachine::setMuted(bool muted) {
    if (sound_) sound_->setMuted(muted);
}

void CMachine::silence() {
    if (sound_) sound_->silenceAll();
}

StartOptions readStartOptions(int timingDefault) {
    StartOptions o;
    o.keyIntOff = readFlag(kKeyInt);
    o.displayIntOff = readFlag(kDisplayInt);
    o.timeIntOff = readFlag(kTimeInt);
    o.soundOption = readFlag(kSound);
    o.ignorePalettes = readFlag(kNPalette);
    // "Stereo" 0, and what is not a stereo mode at all, shows the plain left eye.
    const int stereo = readOption(kStereo);
    o.plainLeftEye = stereo < 1 || stereo > 5;
    o.saveRam = readFlag(kRam);
    o.cpuPriority = readOption(kCpu);
    o.consoleTiming = settingsStore().getInt(kOptions, kTiming, timingDefault) == 1;
    o.speed = std::max(0, readOption(kSpeed));
    o.keyMap = readKeyMap();
    return o;
}

uint64_t runEmulation(CMachine& machine, uint32_t frames, bool firstBatch,
                      FrameSchedule* schedule) {
    return runEmulation(machine, frames, readStartOptions(), firstBatch, schedule);
}

uint64_t runEmulation(CMachine& machine, uint32_t frames, const StartOptions& options,
                      bool firstBatch, FrameSchedule* schedule) {
    korrin::Core& core = machine.core_;
    machine.applyStartOptions(options);
    machine.stopped = false;
    uint64_t instructions = 0;
    // Without the first frame the clock goes on where it stands: a loaded state has set it.
    if (firstBatch) {
        core.beginRun();
        instructions = machine.runOneFrame();
    }
    if (schedule) schedule->start(FrameSchedule::Clock::now());
    for (uint32_t frame = 0; frame < frames; ++frame) {
        instructions += machine.runOneFrame();
        if (schedule) schedule->holdToNextFrame();
    }
    machine.silence();
    machine.pictures().publish(core); // the last frame, for a display that renders it
    machine.stopped = true;
    return instructions;
}

// What the emulation thread does between two batches: a pending reset, the tasks handed
// to the boundary, then a picture the display asked for.
void CMachine::batchBoundary() {
    ++batchesRun_;
    applyPendingReset();
    runBoundaryTasks();
    if (pictures_.requested()) pictures_.publish(core_);
}

void CMachine::applyPendingReset() {
    if (resetPending_.exchange(false)) {
        // A running thread goes on frame by frame; one that has ended leaves the start-up
        // run to the next Start.
        core_.reset(!running);
        continueFromState_ = false; // a reset console starts with the first frame
        resetAppliedAfterBatch_ = batchesRun_.load();
    }
}

void emulationThreadMain(CMachine* machine) {
    korrin::Core& core = machine->core_;
    FrameSchedule schedule;
    machine->applyPendingReset();
    machine->runBoundaryTasks(true);
    schedule.setSpeed(machine->speed_);
    schedule.start(FrameSchedule::Clock::now());
    if (!machine->continueFromState_.exchange(false)) {
        core.beginRun();
        machine->runOneFrame(); // the first frame
        machine->batchBoundary();
    } // else a loaded state has set the clock too
    machine->frameFinished();
    while (machine->running) {
        machine->frameBoundary(schedule);
        if (!machine->running) break;
        machine->runOneFrame();
        machine->batchBoundary();
        machine->frameFinished();
    }
    if (machine->fastForward_) machine->setMuted(false);
    machine->fastForward_ = false;
    machine->silence();
    machine->closeBoundaryTasks();
    machine->pictures_.publish(core); // the last frame stays on the display
    machine->stopped = true;
    machine->wake_.notify_all();
}

void CMachine::frameFinished() {
    {
        std::lock_guard<std::mutex> lock(wakeMutex_);
        ++framesFinished_;
    }
    wake_.notify_all();
}

uint64_t CMachine::waitForFrame(uint64_t seen, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(wakeMutex_);
    wake_.wait_for(lock, timeout, [&] { return framesFinished_ != seen || !running; });
    return framesFinished_;
}

void CMachine::setPaused(bool paused) {
    {
        std::lock_guard<std::mutex> lock(wakeMutex_);
        paused_ = paused;
    }
    wake_.notify_all();
}

void CMachine::frameBoundary(FrameSchedule& schedule) {
    if (paused_) {
        setMuted(true);
        std::unique_lock<std::mutex> lock(wakeMutex_);
        while (paused_ && running) {
            // Tasks handed to the boundary (a state loaded while paused) and pictures the
            // display asks for are still served; neither has a wake-up of its own here, so
            // the wait looks at them now and then.
            wake_.wait_for(lock, std::chrono::milliseconds(20), [&] {
                return !paused_ || !running || tasksPending_.load() || pictures_.requested();
            });
            lock.unlock();
            runBoundaryTasks();
            if (pictures_.requested()) pictures_.publish(core_);
            lock.lock();
        }
        lock.unlock();
        setMuted(fastForward_);
        schedule.restart(); // no catch-up for the time spent paused
    }
    const KeyStateFunction keyDown = keypad_.keyDown;
    const bool fast = keyDown && keyDown(kFastForwardKey);
    if (fast != fastForward_) {
        fastForward_ = fast;
        setMuted(fast);
    }
    if (fast) {
        schedule.restart();
        return;
    }
    schedule.setSpeed(speed_);
    const auto due = schedule.nextFrame(FrameSchedule::Clock::now());
    if (due == FrameSchedule::Clock::time_point::min()) return;
    std::unique_lock<std::mutex> lock(wakeMutex_);
    wake_.wait_until(lock, due, [&] { return !running || paused_.load(); });
}
void CMachine::runBoundaryTasks(bool beforeStartUp) {
    if (!tasksPending_.load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> lock(tasksMutex_);
    for (const auto& task : tasks_)
        task();
    // A state loaded before the first frame replaces it; one loaded later concerns
    // only this run.
    if (!beforeStartUp) continueFromState_ = false;
    tasksRun_ += tasks_.size();
    tasks_.clear();
    tasksPending_ = false;
    tasksDone_.notify_all();
}

// The thread's last boundary: what is still queued runs, later tasks run on their caller.
void CMachine::closeBoundaryTasks() {
    tasksPending_ = true;
    runBoundaryTasks();
    std::lock_guard<std::mutex> lock(tasksMutex_);
    acceptingTasks_ = false;
}

bool CMachine::atBatchBoundary(const std::function<void()>& task) {
    std::unique_lock<std::mutex> lock(tasksMutex_);
    if (!acceptingTasks_) {
        // Start cannot hand the console to a new thread while this runs: it takes the lock
        // to open the queue first.
        task();
        return false;
    }
    tasks_.push_back(task);
    const uint64_t ticket = ++tasksQueued_;
    tasksPending_.store(true, std::memory_order_release);
    tasksDone_.wait(lock, [&] { return tasksRun_ >= ticket; });
    return true;
}

void CMachine::loadState(const korrin::CheckedState& state) {
    atBatchBoundary([&] {
        core_.loadState(state);
        continueFromState_ = true;
    });
}

void CMachine::Start() {
    Start(readStartOptions(timingDefault_));
}

void CMachine::Start(const StartOptions& options) {
    std::lock_guard<std::mutex> lock(control_);
    if (running) return; // one emulation thread at a time
    if (thread_.joinable()) thread_.join();
    running = true;
    stopped = false;
    paused_ = false;
    batchesRun_ = 0;
    resetAppliedAfterBatch_ = 0;

    applyStartOptions(options);
    const int priority = options.cpuPriority;
    consoleTiming_ = options.consoleTiming;
    speed_ = std::max(0, options.speed);
    {
        std::lock_guard<std::mutex> tasksLock(tasksMutex_);
        acceptingTasks_ = true;
    }

    try {
        thread_ = std::thread([this, priority] {
            applyThreadPriority(priority);
            emulationThreadMain(this);
        });
    } catch (const std::system_error&) {
        running = false;
        stopped = true;
        std::lock_guard<std::mutex> tasksLock(tasksMutex_);
        acceptingTasks_ = false;
    }
}

bool CMachine::Stop() {
    std::lock_guard<std::mutex> lock(control_);
    {
        std::lock_guard<std::mutex> wakeLock(wakeMutex_);
        running = false;
    }
    wake_.notify_all(); // out of a pause or a paced wait
    // Returns at the end of the current batch; the thread waits for nothing, so this cannot
    // deadlock.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
    stopped = true;
    applyPendingReset(); // a request the thread did not reach before it ended
    return writeSaveFile(*this);
}

void CMachine::requestReset() {
    std::lock_guard<std::mutex> lock(control_);
    if (thread_.joinable()) {
        resetPending_ = true;
    } else {
        core_.reset();
        continueFromState_ = false; // a reset console starts with the first frame
    }
}
