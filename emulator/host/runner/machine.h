// The desktop's runner around the core: the emulation thread with its pacing, pause,
// fast-forward and boundary tasks, the keypad read per frame, and the save file.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/runner/keypad_input.h"
#include "host/runner/save_file.h"
#include "host/runner/sound_sink.h"
#include "korrin/korrin.h"
#include "services/messages.h"

// What Start takes from the settings: the interrupt switches, the "Sound", "NPalette" and
// "RAM" options, the "CPU" priority, "Timing", "Speed" and the key map.
struct StartOptions {
    bool keyIntOff = false;      // "KeyInt": no level-0 requests
    bool timeIntOff = false;     // "TimeInt": no level-1 requests
    bool displayIntOff = false;  // "DisplayInt": no level-4 requests
    bool soundOption = false;    // "Sound": the frames' sound reaches the host's output
    bool ignorePalettes = false; // "NPalette": fixed shades instead of the registers
    bool plainLeftEye = true;    // "Stereo" 0: the left eye alone, without parallax
    int cpuPriority = 2;         // "CPU": the emulation thread's priority
    bool consoleTiming = true;   // "Timing": 1 instructions cost their own clocks, 0 a flat 50
    int speed = 100;             // "Speed": percent of real time under console timing, 0 unlimited
    bool saveRam = false;        // "RAM": cartridge RAM goes to the save file at the stop
    KeyMap keyMap;
};

// The core's options from the start options.
korrin::CoreOptions coreOptions(const StartOptions& options);

// The picture hand-off between the emulation thread and the display, without a lock: three
// snapshots, one being written by the emulation side, one shared, one read by the display
// side. The display asks for a frame; the emulation thread copies the console's video state
// at its next batch boundary and swaps the copy in as the shared one, so the display always
// draws a whole emulated frame and never touches live video memory.
class PictureExchange {
  public:
    PictureExchange();

    // Display side (one thread at a time).
    void request() { requested_.store(true, std::memory_order_relaxed); }
    // The newest published picture, kept until the next call; nullptr before the first.
    const korrin::Picture* latest();

    // Emulation side (the thread that runs the console).
    bool requested() const { return requested_.load(std::memory_order_relaxed); }
    // A picture equal to the last one published (a halted game, a still scene) is not
    // published again: latest() stays the same, and the display need not draw it anew.
    void publish(const korrin::Core& core);

  private:
    static constexpr uint32_t kFresh = 4; // the shared buffer holds a picture not yet taken
    std::unique_ptr<korrin::Picture[]> buffers_;
    std::atomic<uint32_t> shared_{1};
    uint32_t back_ = 0;  // emulation side only
    uint32_t front_ = 2; // display side only
    // The buffer published last (emulation side): shared or the display's, so only read.
    uint32_t published_ = kNone;
    static constexpr uint32_t kNone = 3;
    bool hasFront_ = false;
    std::atomic<bool> requested_{false};
};

// A cartridge image's bytes, read but not yet loaded.
struct ImageBytes {
    std::unique_ptr<uint8_t[]> data;
    uint32_t size = 0;
};
// Reads a plain image file, refusing before it reads anything what cannot be an image;
// false with the reason in error ("not found", "empty file", ...).
bool readImageFile(const std::string& path, ImageBytes& out, std::string& error);

class CMachine {
  public:
    CMachine();
    ~CMachine();
    CMachine(const CMachine&) = delete;
    CMachine& operator=(const CMachine&) = delete;

    // Refuses, before reading anything, what cannot be an image (see loadError).
    bool LoadImage(const std::string& path);
    // Loads an image already read; path names the save file (its extension, or ".gz" and
    // its extension, replaced by ".ram"), name is the image's own file name.
    bool LoadImageBytes(ImageBytes image, const std::string& path, const std::string& name);
    // Why the last LoadImage failed, for the user ("not found", "empty file", ...);
    // empty after a successful load.
    const std::string& loadError() const { return loadError_; }
    // Creates the emulation thread with the options given (read on the caller's side, see
    // readStartOptions); Stop ends it and writes the save file. False when the save file
    // could not be written as it was (the user has been told).
    void Start(const StartOptions& options);
    void Start(); // with the options read from the settings now
    bool Stop();
    // Reset Emulation: applied at once when no emulation thread runs, otherwise by the
    // thread between two batches, never inside an instruction.
    void requestReset();

    // Runs task on the console between two batches, never inside one: on the emulation
    // thread at its next batch boundary while the caller waits, or at once on the calling
    // thread when no emulation thread runs. Returns true when the thread ran it.
    bool atBatchBoundary(const std::function<void()>& task);
    // Puts a decoded save state into the console at the next batch boundary. Loaded before
    // the first frame (while no emulation thread runs, or at the thread's start), the run
    // continues from it without that batch.
    void loadState(const korrin::CheckedState& state);
    // The clock rule handed to Start ("Timing" 1: each instruction its own clocks, 0: a
    // flat 50). Frames of 400,000 clocks are held to real time at "Speed" percent either way.
    bool consoleTiming() const { return consoleTiming_; }
    // The "Timing" a missing setting means.
    void setTimingDefault(int timing) { timingDefault_ = timing; }
    int timingDefault() const { return timingDefault_; }
    void setSpeed(int percent) { speed_ = percent < 0 ? 0 : percent; }
    int speed() const { return speed_; }
    // The next Start goes on from where the console stands, without the first frame
    // (the console moves to another window between two frames).
    void continueAtNextStart() { continueFromState_ = true; }
    // Pause holds the emulation thread at the next frame boundary, silent, until resumed.
    void setPaused(bool paused);
    bool paused() const { return paused_; }
    // Whether the emulation thread runs as fast as it can while the key is held.
    bool fastForwarding() const { return fastForward_; }
    // Frames finished since the machine was made; the display waits for the next one.
    uint64_t framesFinished() const { return framesFinished_; }
    // Returns once a frame after `seen` has finished, emulation has stopped, or the timeout
    // has passed; the frames finished by then.
    uint64_t waitForFrame(uint64_t seen, std::chrono::milliseconds timeout);

    // The core this machine runs. Touch it only while no emulation thread runs, or in a
    // task at a batch boundary.
    korrin::Core& core() { return core_; }
    const korrin::Core& core() const { return core_; }
    // Where the keypad is read from each frame (the key map comes with Start's options).
    // Set it while no emulation thread runs.
    KeypadInput& keypad() { return keypad_; }
    // The host's sound output (nullptr: silent); set it while no emulation thread runs.
    void setSoundOutput(SoundSink* output) { sound_ = output; }
    SoundSink* soundOutput() const { return sound_; }
    // "Sound" as the last Start read it: each frame's sound goes to the output.
    bool soundOn() const { return soundOn_; }
    // The display shows the plain left eye: the console draws only that eye, without
    // parallax, from the next frame on. Any thread.
    void setPlainLeftEye(bool plain) { plainLeftEye_ = plain; }
    // One frame on the calling thread with the keypad as the host holds it now (no
    // emulation thread may run), its sound handed to the output; the instructions run.
    uint64_t runOneFrame();

    // The pictures the emulation publishes for the display.
    PictureExchange& pictures() { return pictures_; }

    // Batches the emulation thread has finished since Start, and how many had finished
    // when it last applied a reset (0: none applied).
    uint64_t batchesRun() const { return batchesRun_; }
    uint64_t resetAppliedAfterBatch() const { return resetAppliedAfterBatch_; }

    std::atomic<bool> stopped{true};
    std::atomic<bool> running{false};
    bool loaded = false;
    std::string savePath;
    SaveFileState saveFile; // what LoadImage found at savePath
    bool saveRam = false;   // "RAM" as LoadImage or the last Start read it

  private:
    void batchBoundary();
    void applyPendingReset();

    // Options, keypad and "RAM" from Start's options.
    void applyStartOptions(const StartOptions& options);
    void setMuted(bool muted);
    void silence();

    korrin::Core core_;
    KeypadInput keypad_;
    SoundSink* sound_ = nullptr;
    std::atomic<bool> soundOn_{false};
    std::atomic<bool> plainLeftEye_{true};
    PictureExchange pictures_;
    std::thread thread_;
    // Serialises Start, Stop and requestReset. The emulation thread never takes it, so Stop
    // can hold it while it waits for the thread.
    std::mutex control_;
    // A Reset Emulation request waiting for the end of the current batch.
    std::atomic<bool> resetPending_{false};
    std::atomic<uint64_t> batchesRun_{0};
    std::atomic<uint64_t> resetAppliedAfterBatch_{0};

    void runBoundaryTasks(bool beforeStartUp = false);
    void closeBoundaryTasks();

    bool refuse(const char* reason);

    std::string loadError_;
    // Tasks for the next batch boundary; acceptingTasks_ while an emulation thread runs.
    std::mutex tasksMutex_;
    std::condition_variable tasksDone_;
    std::vector<std::function<void()>> tasks_;
    uint64_t tasksQueued_ = 0;
    uint64_t tasksRun_ = 0;
    bool acceptingTasks_ = false;
    std::atomic<bool> tasksPending_{false};
    // A state loaded while stopped: the next thread starts without the first frame.
    std::atomic<bool> continueFromState_{false};
    // Between two frames: a pause, fast-forward and the real-time schedule.
    void frameBoundary(class FrameSchedule& schedule);
    void frameFinished();

    int timingDefault_ = kTimingDefault;
    std::atomic<bool> consoleTiming_{true};
    std::atomic<int> speed_{100};
    std::atomic<bool> paused_{false};
    std::atomic<uint64_t> framesFinished_{0};
    std::atomic<bool> fastForward_{false}; // written by the emulation thread only
    // Wakes the emulation thread from a pause or a paced wait, and the display from its
    // wait for a frame.
    std::mutex wakeMutex_;
    std::condition_variable wake_;
    friend void emulationThreadMain(CMachine* machine);
    friend uint64_t runEmulation(CMachine& machine, uint32_t frames, const StartOptions& options,
                                 bool firstBatch, class FrameSchedule* schedule);
};

// The save-file path of an image: the file name's extension replaced by ".ram".
std::string saveFilePath(const std::string& imagePath);

// Writes cartridge RAM to the save file when "RAM" is on and an image was loaded; false
// (after telling the user) when it could not be written there.
bool writeSaveFile(CMachine& machine);

// The loaded image's header fields (see core/rom_header.h); empty while none is loaded.
std::string romTitle(const CMachine& machine);
std::string romManufacturer(const CMachine& machine);
std::string romGameCode(const CMachine& machine);
std::string romVersion(const CMachine& machine);
