// Save states: how long taking and putting back the whole console takes, with and without
// the file on disk. The console holds a loaded 1 MiB image and memory full of data.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/bus.h"
#include "core/console_state.h"
#include "core/core_access.h"
#include "core/state_file.h"
#include "host/runner/machine.h"
#include "host/runner/state_io.h"

namespace {

namespace fs = std::filesystem;

// A machine with an image and busy memory, and a directory for its files; gone at the end.
struct Fixture {
    fs::path dir = fs::temp_directory_path() / ("korrin-state-bench-" + std::to_string(getpid()));
    CMachine machine;
    bool ready = false;

    Fixture() {
        fs::create_directories(dir);
        std::vector<char> image(1 << 20);
        for (size_t k = 0; k < image.size(); ++k)
            image[k] = static_cast<char>(k * 7 + k / 256);
        std::ofstream(dir / "game.vb", std::ios::binary).write(image.data(), image.size());
        ready = machine.LoadImage((dir / "game.vb").string());
        for (uint32_t k = 0; k < kVideoMemorySize; ++k)
            korrin::consoleOf(machine.core()).videoMemory[k] = static_cast<uint8_t>(k * 13);
        for (uint32_t k = 0; k < kWorkRamSize; ++k)
            korrin::consoleOf(machine.core()).workRam[k] = static_cast<uint8_t>(k * 5);
    }
    ~Fixture() { fs::remove_all(dir); }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// Taking the state into a file image in memory (what the emulation thread does).
void BM_CaptureAndEncode(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.ready) return state.SkipWithError("the image did not load");
    size_t bytes = 0;
    for (auto _ : state) {
        const std::vector<uint8_t> file = f.machine.core().saveState();
        bytes = file.size();
        benchmark::DoNotOptimize(file.data());
    }
    state.counters["file_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_CaptureAndEncode)->Unit(benchmark::kMillisecond);

// Saving to a file: capture, encode, temporary file, rename.
void BM_SaveStateFile(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.ready) return state.SkipWithError("the image did not load");
    const std::string path = (f.dir / "slot.kst").string();
    for (auto _ : state) {
        std::string error;
        if (!writeConsoleStateFile(f.machine.core(), path, error))
            return state.SkipWithError(error.c_str());
    }
}
BENCHMARK(BM_SaveStateFile)->Unit(benchmark::kMillisecond);

// Loading from a file: read, check (CRC, sections, image), apply.
void BM_LoadStateFile(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.ready) return state.SkipWithError("the image did not load");
    const std::string path = (f.dir / "load.kst").string();
    std::string error;
    if (!writeConsoleStateFile(f.machine.core(), path, error))
        return state.SkipWithError(error.c_str());
    for (auto _ : state) {
        if (!loadConsoleStateFile(f.machine.core(), path, error))
            return state.SkipWithError(error.c_str());
    }
}
BENCHMARK(BM_LoadStateFile)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
