// The emulation thread: Start, Stop, whole frames, options read at Start, the save file
// and Reset Emulation.
#include <chrono>
#include <filesystem>
#include <thread>

#include "cpu_harness.h"

using namespace cpu_test;

namespace {

class CpuThread : public MachineCpuTest {};

// Counts loop iterations in r5 (two instructions each) and keeps a copy in work RAM.
const char* kCountingProgram = "start: movhi 0x0500, r0, r10\n"
                               "loop: add 1, r5\n"
                               " br loop\n";

TEST_F(CpuThread, RunsWholeFrames) {
    store.writeInt(kOptions, kTiming, 0); // a flat 50 clocks: 8000 instructions a frame
    load(kCountingProgram);
    stepInstructions(1); // movhi, so the loop starts on an even instruction count
    cpu.r[5] = 0;
    EXPECT_TRUE(machine.stopped);
    machine.Start();
    EXPECT_TRUE(machine.running);
    machine.Stop();
    EXPECT_FALSE(machine.running);
    EXPECT_TRUE(machine.stopped);
    const uint64_t executed = 2ull * cpu.r[5];
    // Stop waits for the whole first frame, and every later frame is whole too.
    EXPECT_GE(executed, 8000u);
    EXPECT_EQ(executed % 8000u, 0u) << executed;

    // State survives a stop: a second Start goes on from the current PC.
    const uint32_t before = cpu.r[5];
    machine.Start();
    machine.Stop();
    EXPECT_GE(cpu.r[5], before + 8000u / 2);
}

TEST_F(CpuThread, SecondStartMakesNoSecondThreadAndStopLeavesNothingRunning) {
    load(kCountingProgram);
    machine.Start();
    machine.Start();
    machine.Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    machine.Stop();
    const uint32_t count = cpu.r[5];
    const uint32_t pc = cpu.PC;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // A second emulation thread left behind would still be counting.
    EXPECT_EQ(cpu.r[5], count);
    EXPECT_EQ(cpu.PC, pc);
    EXPECT_TRUE(machine.stopped);
    machine.Stop(); // stopping an idle machine is harmless
}

TEST_F(CpuThread, StartReadsTheOptionsAndTheKeyMap) {
    load(kCountingProgram);
    writeOption(kKeyInt, 1);
    writeOption(kTimeInt, 0);
    writeOption(kDisplayInt, 7); // any non-zero value is on
    writeOption(kSound, 1);
    writeOption(kCpu, 1); // idle priority, best effort
    store.writeInt(kKeypad, "Start", 0x41);
    const KeyStateFunction previous = hostKeyDown;
    hostKeyDown = [](uint8_t key) { return key == 0x41; };
    machine.Start();
    machine.Stop();
    EXPECT_TRUE(keyIntOff);
    EXPECT_FALSE(timeIntOff);
    EXPECT_TRUE(displayIntOff);
    EXPECT_TRUE(machine.soundOn());
    EXPECT_EQ(readKeypad(), 0x1002);

    writeOption(kKeyInt, 0);
    writeOption(kSound, 0);
    store.writeInt(kKeypad, "Start", 0);
    machine.Start();
    machine.Stop();
    EXPECT_FALSE(keyIntOff);
    EXPECT_FALSE(machine.soundOn());
    EXPECT_EQ(readKeypad(), 0x0002);
    hostKeyDown = previous;
}

// Writes 0x5A to cartridge RAM offset 3, then loops.
const char* kSavingProgram = "start: movhi 0x0600, r0, r10\n"
                             " movea 0x5A, r0, r1\n"
                             " st.b r1, 3[r10]\n"
                             "loop: br loop\n";

TEST_F(CpuThread, StopWritesTheSaveFileWhenRamIsOn) {
    writeOption(kRam, 1);
    load(kSavingProgram);
    const std::filesystem::path save = dir / "program.ram";
    EXPECT_EQ(machine.savePath, save.string());
    machine.Start();
    machine.Stop();
    ASSERT_TRUE(std::filesystem::exists(save));
    ASSERT_EQ(std::filesystem::file_size(save), 0x7FFFu);
    std::ifstream in(save, std::ios::binary);
    char bytes[4] = {};
    in.read(bytes, 4);
    EXPECT_EQ(bytes[3], 0x5A);
    EXPECT_EQ(bytes[2], 0);

    std::filesystem::remove(save);
    writeOption(kRam, 0);
    machine.Start();
    machine.Stop();
    EXPECT_FALSE(std::filesystem::exists(save));
}

// Entered from the reset vector: counts its starts in cartridge RAM (kept by a reset) and
// marks work RAM (cleared by a reset), then loops.
const char* kResetProgram = "main: movhi 0x0600, r0, r10\n"
                            " ld.w 0[r10], r1\n"
                            " add 1, r1\n"
                            " st.w r1, 0[r10]\n"
                            " movhi 0x0500, r0, r11\n"
                            " mov 1, r2\n"
                            " st.w r2, 0[r11]\n"
                            "loop: br loop\n";

TEST_F(CpuThread, ResetWhileStoppedAppliesAtOnce) {
    load(kResetProgram, "main");
    ASSERT_TRUE(runUntil("loop", 20));
    EXPECT_EQ(load32(console.cartridgeRam), 1u);
    machine.requestReset();
    EXPECT_EQ(cpu.PC, 0xFFFFFFF0u);
    EXPECT_EQ(cpu.sr[PSW], 0x00008000u);
    EXPECT_EQ(load32(console.workRam), 0u);
    EXPECT_EQ(load32(console.cartridgeRam), 1u);
    ASSERT_TRUE(runUntil("loop", 20));
    EXPECT_EQ(load32(console.cartridgeRam), 2u);
}

TEST_F(CpuThread, ResetWhileRunningIsAppliedBetweenBatches) {
    load(kResetProgram, "main");
    machine.Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    machine.requestReset();
    machine.Stop();
    const uint32_t starts = load32(console.cartridgeRam);
    if (starts == 1) {
        // Applied after the last batch: nothing ran since.
        EXPECT_EQ(cpu.PC, 0xFFFFFFF0u);
        EXPECT_EQ(load32(console.workRam), 0u);
    } else {
        EXPECT_EQ(starts, 2u); // the program started again from the reset vector
        EXPECT_EQ(cpu.PC, symbol("loop"));
    }
    // Nothing is left pending for the next run.
    machine.Start();
    machine.Stop();
    EXPECT_EQ(load32(console.cartridgeRam), starts == 1 ? 2u : starts);
}

} // namespace
