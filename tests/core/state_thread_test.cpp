// Save states and the emulation thread: a state is taken and put back only between two
// frames, and a state loaded while stopped goes on where it was taken.
#include <memory>

#include "core/console_state.h"
#include "core/cycles.h"
#include "cpu_harness.h"

using namespace cpu_test;

namespace {

// Counted under a flat 50 clocks an instruction: 8000 instructions a frame.
constexpr uint64_t kIntoFrame = 1000;
// A run that goes on from such a state shows it in the instruction count modulo a frame's.
constexpr uint64_t kFromState = (kCyclesPerFrame - kIntoFrame) / kRuleClocksPerInstruction;

class StateThread : public MachineCpuTest {
  protected:
    void SetUp() override {
        MachineCpuTest::SetUp();
        store.writeInt(kOptions, kTiming, 0);
    }
    // Waits until the running thread has finished two more frames.
    void runTwoFrames() {
        const uint64_t until = machine.framesFinished() + 2;
        for (uint64_t seen = machine.framesFinished(); seen < until;)
            seen = machine.waitForFrame(seen, std::chrono::milliseconds(100));
    }
    std::unique_ptr<ConsoleState> captureConsoleState(const Sha1Digest& image,
                                                      const std::string& name) {
        return ::captureConsoleState(console, image, name);
    }
    const Sha1Digest& imageSha1() const { return console.imageSha1; }
    const std::string& imageFileName() const { return console.imageName; }
    // A state of the console with r5 and r7 changed, checked as the desktop checks a file.
    // It is taken kIntoFrame clocks after a frame's end, so the frame after it is shorter.
    std::unique_ptr<korrin::CheckedState> stateWith(uint32_t r5, uint32_t r7) {
        const ProcessorState now = cpu;
        const ConsoleClock clockNow = consoleClock;
        cpu.r[5] = r5;
        cpu.r[7] = r7;
        consoleClock.cycles = consoleClock.frameEnd + kIntoFrame;
        const auto state = captureConsoleState(imageSha1(), imageFileName());
        cpu = now;
        consoleClock = clockNow;
        std::string error;
        auto checked = machine.core().checkState(state->file, error);
        EXPECT_TRUE(checked) << error;
        return checked;
    }
};

// Counts loop iterations in r5, two instructions each.
const char* kCountingProgram = "start: add 1, r5\n"
                               " br start\n";

TEST_F(StateThread, LoadWhileRunningLandsOnABatchBoundary) {
    load(kCountingProgram);
    const auto state = stateWith(0, 0x1234);
    machine.Start();
    machine.loadState(*state); // returns once the thread has applied it
    EXPECT_EQ(cpu.r[7], 0x1234u);
    runTwoFrames();
    machine.Stop();
    // The run went on from the state at a frame boundary: its frame, then whole frames.
    EXPECT_EQ(2ull * cpu.r[5] % 8000, kFromState) << cpu.r[5];

    // A save while running sees the console between two batches as well.
    cpu.r[5] = 0;
    machine.Start();
    std::unique_ptr<ConsoleState> taken;
    uint32_t takenR5 = 0;
    EXPECT_TRUE(machine.atBatchBoundary([&] {
        taken = captureConsoleState(imageSha1(), "");
        takenR5 = cpu.r[5];
    }));
    machine.Stop();
    ASSERT_TRUE(taken);
    const uint64_t count = 2ull * takenR5;
    EXPECT_EQ(count % 8000, 0u) << count;
}

TEST_F(StateThread, LoadedWhileStoppedGoesOnWhereItWasTaken) {
    load(kCountingProgram);
    const auto state = stateWith(0, 0x55);
    machine.loadState(*state); // no thread: applied at once
    EXPECT_EQ(cpu.r[7], 0x55u);
    machine.Start();
    runTwoFrames();
    machine.Stop();
    EXPECT_EQ(2ull * cpu.r[5] % 8000, kFromState) << cpu.r[5];

    // Only that one Start: the next one runs whole frames.
    cpu.r[5] = 0;
    machine.Start();
    machine.Stop();
    EXPECT_EQ(2ull * cpu.r[5] % 8000, 0u) << cpu.r[5];

    // A reset or a new image forgets a state loaded while stopped.
    machine.loadState(*state);
    machine.requestReset();
    cpu.PC = 0x07000000;
    cpu.sr[PSW] = 0;
    cpu.r[5] = 0;
    machine.Start();
    machine.Stop();
    EXPECT_EQ(2ull * cpu.r[5] % 8000, 0u) << cpu.r[5];
}

} // namespace
