// Instructions per second of executeBatch through the real bus.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/cpu.h"
#include "core/hardware.h"
#include "core/machine.h"
#include "core/processor_state.h"
#include "v810_assembler.h"

namespace {

// Loads, stores, arithmetic, logic, shifts and a conditional branch per loop turn, in
// the proportions of typical game code; the counter restarts so the loop never ends.
const char* kMixedLoop = "start: movhi 0x0500, r0, r10\n"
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

const char* kTightLoop = "start: add 1, r5\n"
                         " br start\n";

bool loadProgram(CMachine& machine, const char* source) {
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
    machine.console().cpu.PC = 0x07000000;
    machine.console().cpu.sr[PSW] = 0;
    return ok;
}

void runProgram(benchmark::State& state, const char* source, bool timerRunning = false) {
    CMachine machine;
    if (!loadProgram(machine, source)) {
        state.SkipWithError("program did not load");
        return;
    }
    // Games usually keep the hardware timer counting; its step then runs before every
    // instruction (no interrupt here: the loop has no handler for it).
    Console& console = machine.console();
    if (timerRunning) console.hardware.TCR |= 0x01;
    constexpr int kBatch = 8000; // one frame
    for (auto _ : state) {
        executeBatch(console, kBatch);
        benchmark::DoNotOptimize(console.cpu.r[2]);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBatch);
    state.counters["MIPS"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kBatch / 1e6, benchmark::Counter::kIsRate);
}

void BM_ExecuteBatchMixed(benchmark::State& state) {
    runProgram(state, kMixedLoop);
}
void BM_ExecuteBatchTightLoop(benchmark::State& state) {
    runProgram(state, kTightLoop);
}
void BM_ExecuteBatchMixedTimerRunning(benchmark::State& state) {
    runProgram(state, kMixedLoop, true);
}

} // namespace

BENCHMARK(BM_ExecuteBatchMixed);
BENCHMARK(BM_ExecuteBatchTightLoop);
BENCHMARK(BM_ExecuteBatchMixedTimerRunning);
BENCHMARK_MAIN();
