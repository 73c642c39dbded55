// Instructions per second of the processor loop, a frame of console time an iteration: loops
// in work RAM, loads and stores through the bus and the chips, the timer with its interrupt,
// and the demo cartridge's own frames.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/core_access.h"
#include "core/cpu.h"
#include "core/frame.h"
#include "core/hardware.h"
#include "core/processor_state.h"
#include "host/runner/emulation.h"
#include "host/runner/machine.h"
#include "services/settings.h"
#include "v810_assembler.h"

namespace {

// Loads, stores, arithmetic, logic, shifts and a conditional branch per loop turn, in
// the proportions of typical game code; the counter restarts so the loop never ends.
const std::string kMixedBody = "movhi 0x0500, r0, r10\n"
                               " movea 0x100, r0, r6\n"
                               "loop: ld.w 0[r10], r1\n"
                               " add r1, r2\n"
                               " st.w r2, 4[r10]\n"
                               " addi 3, r2, r3\n"
                               " shl 1, r3\n"
                               " xor r3, r4\n"
                               " ld.h 8[r10], r5\n"
                               " cmp r5, r4\n"
                               " add -1, r6\n"
                               " bne loop\n"
                               " movea 0x100, r0, r6\n"
                               " br loop\n";
const std::string kMixedLoop = "start: " + kMixedBody;

const char* kTightLoop = "start: add 1, r5\n"
                         " br start\n";

// Draws into video memory as games do: character rows and map entries stored, then read
// back, over a 4 KiB stretch of a map segment.
const char* kVideoMemoryLoop = "start: movhi 0x0002, r0, r10\n"
                               " mov r10, r11\n"
                               " movea 0x400, r0, r6\n"
                               "loop: st.h r2, 0[r11]\n"
                               " st.w r2, 0x6000[r0]\n"
                               " ld.h 2[r11], r3\n"
                               " add r3, r2\n"
                               " st.b r2, 0x6004[r0]\n"
                               " add 4, r11\n"
                               " add -1, r6\n"
                               " bne loop\n"
                               " mov r10, r11\n"
                               " movea 0x400, r0, r6\n"
                               " br loop\n";

// Polls and writes the video registers through the bus: brightness, palettes, the
// interrupt enable and clear, XPCTRL and DPSTTS reads.
const char* kVideoRegisterLoop = "start: movhi 0x0006, r0, r12\n"
                                 " movea 0xF800, r12, r12\n" // 0x0005F800
                                 "loop: add 1, r1\n"
                                 " st.h r1, 0x24[r12]\n" // BRTA
                                 " st.h r1, 0x60[r12]\n" // GPLT0
                                 " ld.h 0x42[r12], r2\n" // XPCTRL
                                 " ld.h 0x20[r12], r3\n" // DPSTTS
                                 " st.h r0, 0x02[r12]\n" // INTENB
                                 " st.h r1, 0x04[r12]\n" // INTCLR
                                 " ld.h 0x00[r12], r4\n" // INTPND
                                 " br loop\n";

// The mixed loop with the hardware timer at its fast rate reloaded to 2 on every interrupt:
// a timer interrupt every 60 us, a few hundred instructions, taken, handled and returned from.
const std::string kTimerInterruptLoop =
    "start: movhi 0x0200, r0, r20\n"
    " movea 2, r0, r21\n"
    " movea 0x1D, r0, r22\n" // fast count, interrupt, Z-Stat-Clr
    " st.b r21, 0x18[r20]\n" // TLR
    " st.b r0, 0x1C[r20]\n"  // THR
    " st.b r22, 0x20[r20]\n" // TCR
    " " +
    kMixedBody +
    "timer: add 1, r23\n"
    " st.b r21, 0x18[r20]\n"
    " st.b r0, 0x1C[r20]\n"
    " st.b r22, 0x20[r20]\n" // clears the zero status
    " reti\n"
    ".org 0xFFFFFE10\n" // the timer's vector
    " movw timer, r29\n"
    " jmp [r29]\n";

constexpr uint64_t kFrameClocks = 400'000; // one iteration: a frame of console time

bool loadProgram(CMachine& machine, const std::string& source) {
    v810::AssemblerOptions options;
    options.imageSize = 0x10000;
    v810::AssemblyResult program = v810::assemble(source, options);
    if (!program.ok()) {
        std::fputs(program.errorText().c_str(), stderr);
        return false;
    }
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / "korrin-bench-cpu.vb";
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(program.bytes.data()),
                  static_cast<std::streamsize>(program.bytes.size()));
    }
    const bool ok = machine.LoadImage(path.string());
    std::filesystem::remove(path);
    korrin::consoleOf(machine.core()).cpu.PC = 0x07000000;
    korrin::consoleOf(machine.core()).cpu.sr[PSW] = 0;
    return ok;
}

void report(benchmark::State& state, uint64_t instructions) {
    state.SetItemsProcessed(static_cast<int64_t>(instructions));
    state.counters["MIPS"] =
        benchmark::Counter(static_cast<double>(instructions) / 1e6, benchmark::Counter::kIsRate);
}

// Where a program copied to work RAM runs (clear of the data its loops use).
constexpr uint32_t kWorkRamCode = 0x05008000;

// expectInterrupts: the program counts taken interrupts in r23, and none is an error.
// inWorkRam: the program runs from a copy in work RAM, which is fetched and decoded
// afresh each time, where code in the image is decoded once.
void runProgram(benchmark::State& state, const std::string& source, bool timerRunning = false,
                bool expectInterrupts = false, bool inWorkRam = false) {
    CMachine machine;
    if (!loadProgram(machine, source)) {
        state.SkipWithError("program did not load");
        return;
    }
    if (inWorkRam) {
        Console& c = korrin::consoleOf(machine.core());
        std::memcpy(c.workRam + (kWorkRamCode & 0xFFFF), c.image.get(), 0x100);
        c.cpu.PC = kWorkRamCode;
    }
    // Games usually keep the hardware timer counting (no interrupt here: the loop has no
    // handler for it).
    Console& console = korrin::consoleOf(machine.core());
    if (timerRunning) console.timer.TCR |= 0x01;
    uint64_t instructions = 0;
    for (auto _ : state) {
        instructions += runClocks(console, kFrameClocks);
        benchmark::DoNotOptimize(console.cpu.r[2]);
    }
    if (expectInterrupts && console.cpu.r[23] == 0) {
        state.SkipWithError("no interrupt was taken");
        return;
    }
    report(state, instructions);
}

void BM_ExecuteBatchMixed(benchmark::State& state) {
    runProgram(state, kMixedLoop);
}
void BM_ExecuteBatchMixedInWorkRam(benchmark::State& state) {
    runProgram(state, kMixedLoop, false, false, true);
}
void BM_ExecuteBatchTightLoop(benchmark::State& state) {
    runProgram(state, kTightLoop);
}
void BM_ExecuteBatchMixedTimerRunning(benchmark::State& state) {
    runProgram(state, kMixedLoop, true);
}
void BM_ExecuteBatchVideoMemory(benchmark::State& state) {
    runProgram(state, kVideoMemoryLoop);
}
void BM_ExecuteBatchVideoRegisters(benchmark::State& state) {
    runProgram(state, kVideoRegisterLoop);
}
void BM_ExecuteBatchTimerInterrupts(benchmark::State& state) {
    runProgram(state, kTimerInterruptLoop, false, true);
}

// The demo cartridge as the emulation thread runs it: a frame per iteration, after its
// start-up run.
void BM_DemoFrames(benchmark::State& state) {
    MemorySettingsStore store;
    setSettingsStore(&store);
    CMachine machine;
    if (!machine.LoadImage(std::string(KORRIN_BINARY_DIR) + "/demo.vb")) {
        state.SkipWithError("demo.vb did not load (build the demo target)");
        setSettingsStore(nullptr);
        return;
    }
    runEmulation(machine, 0);
    korrin::Core& core = machine.core();
    uint64_t instructions = 0;
    for (auto _ : state)
        instructions += core.runFrame();
    report(state, instructions);
    setSettingsStore(nullptr);
}

} // namespace

BENCHMARK(BM_ExecuteBatchMixed);
BENCHMARK(BM_ExecuteBatchMixedInWorkRam);
BENCHMARK(BM_ExecuteBatchTightLoop);
BENCHMARK(BM_ExecuteBatchMixedTimerRunning);
BENCHMARK(BM_ExecuteBatchVideoMemory);
BENCHMARK(BM_ExecuteBatchVideoRegisters);
BENCHMARK(BM_ExecuteBatchTimerInterrupts);
BENCHMARK(BM_DemoFrames);
BENCHMARK_MAIN();
