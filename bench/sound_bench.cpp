// The sound unit's cost against the demo's frame time under console timing: one frame
// (20 ms, 833 samples) of the unit with every channel playing, and the demo's whole frame
// with its A note and the unit inside it.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/bus.h"
#include "core/console.h"
#include "core/cycles.h"
#include "core/sound_unit.h"
#include "korrin/korrin.h"

namespace {

// All six channels playing: waveforms, envelopes stepping and repeating, channel 5
// sweeping and channel 6's noise, the worst case a game can ask for.
void startEveryChannel(Console& c) {
    for (uint32_t i = 0; i < 5 * 32; ++i)
        writeByte(c, 0x01000000 + 4 * i, static_cast<uint8_t>((i * 7) & 0x3F));
    for (uint32_t n = 0; n < 6; ++n) {
        const uint32_t base = 0x01000400 + 0x40 * n;
        writeByte(c, base + 0x04, 0xF7);
        writeByte(c, base + 0x08, static_cast<uint8_t>(0x30 * n));
        writeByte(c, base + 0x0C, 0x05);
        writeByte(c, base + 0x10, 0xF8 | n);
        writeByte(c, base + 0x14, n == 4 ? 0x43 : n == 5 ? 0x33 : 0x03);
        writeByte(c, base + 0x18, static_cast<uint8_t>(n % 5));
    }
    writeByte(c, 0x0100051C, 0x12); // S5SWP: a slow sweep down
    for (uint32_t n = 0; n < 6; ++n)
        writeByte(c, 0x01000400 + 0x40 * n, 0x80);
}

void BM_SoundUnitFrame(benchmark::State& state) {
    auto console = std::make_unique<Console>();
    Console& c = *console;
    startEveryChannel(c);
    size_t samples = 0;
    for (auto _ : state) {
        soundBeginFrame(c);
        c.clock.cycles += kCyclesPerFrame;
        soundEndFrame(c);
        samples += c.soundFrame.samples.size() / 2;
        // Channels that stopped (a sweep past the top) start again, as a game would.
        for (uint32_t n = 0; n < 6; ++n)
            if (!c.soundUnit.channels[n].active) writeByte(c, 0x01000400 + 0x40 * n, 0x80);
    }
    state.counters["samples/frame"] =
        benchmark::Counter(double(samples) / double(state.iterations()));
}
BENCHMARK(BM_SoundUnitFrame)->Unit(benchmark::kMicrosecond);

// The demo under console timing, A held: its note plays through the whole run.
void BM_DemoFrameConsoleTiming(benchmark::State& state) {
    std::ifstream in(std::string(KORRIN_BINARY_DIR) + "/demo.vb", std::ios::binary);
    const std::vector<uint8_t> image{std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>()};
    korrin::Core core;
    std::string error;
    if (!core.loadImage(image, "demo.vb", error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    korrin::CoreOptions options;
    options.consoleTiming = true;
    core.setOptions(options);
    core.runFrame();
    core.setKeypad(0x0004);
    for (int i = 0; i < 10; ++i)
        core.runFrame();
    for (auto _ : state)
        core.runFrame();
}
BENCHMARK(BM_DemoFrameConsoleTiming)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
