// Save states and the emulation thread: a state is taken and put back only between two
// batches, and a state loaded while stopped goes on without the start-up batch.
#include <memory>

#include "core/console_state.h"
#include "cpu_harness.h"

using namespace cpu_test;

namespace {

class StateThread : public MachineCpuTest {
  protected:
    std::unique_ptr<ConsoleState> captureConsoleState(const Sha1Digest& image,
                                                      const std::string& name) {
        return ::captureConsoleState(console, image, name);
    }
    const Sha1Digest& imageSha1() const { return console.imageSha1; }
    const std::string& imageFileName() const { return console.imageName; }
    // A state of the console with r5 and r7 changed, checked as the desktop checks a file.
    std::unique_ptr<korrin::CheckedState> stateWith(uint32_t r5, uint32_t r7) {
        const ProcessorState now = cpu;
        cpu.r[5] = r5;
        cpu.r[7] = r7;
        const auto state = captureConsoleState(imageSha1(), imageFileName());
        cpu = now;
        std::string error;
        auto checked = machine.core().checkState(state->file, error);
        EXPECT_TRUE(checked) << error;
        return checked;
    }
};

// Counts loop iterations in r5, two instructions each.
const char* kCountingProgram = "start: add 1, r5\n"
                               " br start\n";

// 2,097,152 = 262 x 8000 + 1152: whether a run began with the start-up batch shows in the
// instruction count modulo a frame batch.
constexpr uint64_t kStartUpRemainder = 0x200000 % 8000;

TEST_F(StateThread, LoadWhileRunningLandsOnABatchBoundary) {
    load(kCountingProgram);
    const auto state = stateWith(0, 0x1234);
    machine.Start();
    machine.loadState(*state); // returns once the thread has applied it
    EXPECT_EQ(cpu.r[7], 0x1234u);
    machine.Stop();
    // Only whole frame batches ran after the state: put in before the start-up batch, it
    // replaces that batch.
    EXPECT_EQ(2ull * cpu.r[5] % 8000, 0u) << cpu.r[5];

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
    EXPECT_TRUE(count % 8000 == kStartUpRemainder || count % 8000 == 0) << count;
}

TEST_F(StateThread, LoadedWhileStoppedStartsWithoutTheStartUpBatch) {
    load(kCountingProgram);
    const auto state = stateWith(0, 0x55);
    machine.loadState(*state); // no thread: applied at once
    EXPECT_EQ(cpu.r[7], 0x55u);
    machine.Start();
    machine.Stop();
    EXPECT_EQ(2ull * cpu.r[5] % 8000, 0u) << cpu.r[5];

    // Only that one Start: the next one begins with the start-up batch again.
    cpu.r[5] = 0;
    machine.Start();
    machine.Stop();
    EXPECT_EQ(2ull * cpu.r[5] % 8000, kStartUpRemainder) << cpu.r[5];

    // A reset or a new image forgets a state loaded while stopped.
    machine.loadState(*state);
    machine.requestReset();
    cpu.PC = 0x07000000;
    cpu.sr[PSW] = 0;
    cpu.r[5] = 0;
    machine.Start();
    machine.Stop();
    EXPECT_EQ(2ull * cpu.r[5] % 8000, kStartUpRemainder) << cpu.r[5];
}

} // namespace
