// Frames per second on a busy scene: four Normal worlds, an HBias world of 224 lines and an
// Obj world of 1024 objects, each world with a parallax of its own. The drawing process
// draws its 28 blocks into the frame buffers (the plain left eye, or both eyes); the display
// shows frame buffers (the left eye, side by side, anaglyph); a busy frame is both.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include "core/bus.h"
#include "core/console.h"
#include "core/picture.h"
#include "core/video_memory.h"
#include "core/vip_drawing.h"
#include "core/vip_registers.h"
#include "host/surfaces/offscreen_display.h"

namespace {

void buildBusyScene(Console& scene) {
    uint8_t* vram = scene.videoMemory;
    VipRegisters& vip = scene.vip;
    std::fill_n(vram, kVideoMemorySize, uint8_t{0});
    vip = VipRegisters{};
    vip.DPCTRL = 0x0302; // the display on
    vip.BRTA = 0x20;
    vip.BRTB = 0x40;
    vip.BRTC = 0x20;
    vip.BKCOL = 1;
    for (int i = 0; i < 4; ++i)
        vip.GPLT[i] = vip.JPLT[i] = static_cast<uint16_t>(0xE4 + i * 4);
    vip.SPT[0] = 255;
    vip.SPT[1] = 511;
    vip.SPT[2] = 767;
    vip.SPT[3] = 1023;
    // Characters with every index in use.
    for (uint32_t n = 0; n < kCharacterCount; ++n)
        for (uint32_t r = 0; r < 8; ++r)
            store16(vram + characterAt(n).value() + 2 * r,
                    static_cast<uint16_t>(0x1B1B * (n + r) ^ 0xA5C3 * r));
    // Full maps in segments 0-4 with mixed palettes and flips.
    for (uint32_t s = 0; s < 5; ++s)
        for (uint32_t e = 0; e < 4096; ++e)
            store16(vram + bgMapSegmentAt(s).value() + 2 * e,
                    static_cast<uint16_t>(((e * 7 + s) & 0xF) << 12 | ((e * 13 + s) & 0x7FF)));
    auto world = [&](uint32_t n, uint16_t header, int16_t gx, int16_t gy, int16_t mx, int16_t my,
                     uint16_t w, uint16_t h, uint16_t param) {
        uint8_t* p = vram + worldAt(n).value();
        // Both eyes, each world with a parallax of its own.
        store16(p, header & 0x8000 ? header | 0x4000 : header);
        store16(p + 2, static_cast<uint16_t>(gx));
        store16(p + 4, static_cast<uint16_t>(static_cast<int>(n % 7) - 3));
        store16(p + 10, static_cast<uint16_t>(n % 3));
        store16(p + 6, static_cast<uint16_t>(gy));
        store16(p + 8, static_cast<uint16_t>(mx));
        store16(p + 12, static_cast<uint16_t>(my));
        store16(p + 14, w);
        store16(p + 16, h);
        store16(p + 18, param);
    };
    world(31, 0x8000 | 0, 0, 0, 0, 0, 383, 223, 0);
    world(30, 0x8000 | 1, -20, 10, 30, 40, 300, 200, 0);
    world(29, 0x8000 | 2, 40, -8, 100, 200, 340, 230, 0);
    world(28, 0x8000 | 3, 8, 16, 64, 64, 200, 150, 0);
    // H-bias table for 224 lines in segment 13's area.
    const uint16_t param = 0xD000;
    for (uint32_t k = 0; k < 224; ++k) {
        store16(vram + kBgMapBase + 2u * param + 4 * k, static_cast<uint16_t>((k % 32) - 16));
        store16(vram + kBgMapBase + 2u * param + 4 * k + 2, static_cast<uint16_t>((k % 16) - 8));
    }
    world(27, 0x9000 | 4, 0, 0, 16, 0, 360, 223, param);
    world(26, 0xB000, 0, 0, 0, 0, 0, 0, 0);
    world(25, 0x0040, 0, 0, 0, 0, 0, 0, 0);
    for (uint32_t i = 0; i < kObjectCount; ++i) {
        uint8_t* p = vram + objectAt(i).value();
        store16(p, static_cast<uint16_t>((i * 37) % 380));
        store16(p + 2, static_cast<uint16_t>(0xC000 | (((i % 9) - 4) & 0x3FF)));
        store16(p + 4, static_cast<uint16_t>((i * 53) % 220));
        store16(p + 6, static_cast<uint16_t>((i & 0xF) << 12 | (i * 3 & 0x7FF)));
    }
    for (uint32_t c = 0; c < kFrameBufferColumns; ++c) {
        store16(vram + kFrameBuffer0 + 64 * c + 2 * (c % 28), 0x9C63);
        store16(vram + kRightFrameBuffer0 + 64 * c + 2 * (c % 28), 0x639C);
    }
}

void renderFrames(benchmark::State& state, StereoMode mode) {
    auto scene = std::make_unique<Console>();
    buildBusyScene(*scene);
    OffscreenDisplay display;
    StereoSettings settings;
    settings.mode = mode;
    display.setStereo(settings);
    const auto picture = std::make_unique<korrin::Picture>();
    takePicture(*scene, *picture);
    for (auto _ : state) {
        display.renderFrame(*picture);
        benchmark::DoNotOptimize(display.output().frameSurface().pixel(100, 100));
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The plain left eye: the program's picture as it always was.
void BM_renderFrame(benchmark::State& state) {
    renderFrames(state, StereoMode::LeftEye);
}
BENCHMARK(BM_renderFrame)->Unit(benchmark::kMicrosecond);

// Both eyes, composed side by side (768 x 224) or added as an anaglyph.
void BM_renderFrameBothEyesSideBySide(benchmark::State& state) {
    renderFrames(state, StereoMode::SideBySide);
}
BENCHMARK(BM_renderFrameBothEyesSideBySide)->Unit(benchmark::kMicrosecond);

void BM_renderFrameBothEyesAnaglyph(benchmark::State& state) {
    renderFrames(state, StereoMode::Anaglyph);
}
BENCHMARK(BM_renderFrameBothEyesAnaglyph)->Unit(benchmark::kMicrosecond);

void drawFrames(benchmark::State& state, bool plainLeftEye) {
    auto scene = std::make_unique<Console>();
    buildBusyScene(*scene);
    DrawSettings settings;
    settings.plainLeftEye = plainLeftEye;
    for (auto _ : state) {
        drawFrameBuffers(scene->videoMemory, scene->vip, 0, settings);
        benchmark::DoNotOptimize(scene->videoMemory[kLeftFrameBufferAt[0] + 64 * 100]);
        benchmark::ClobberMemory();
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_DrawFrameBuffersPlainLeftEye(benchmark::State& state) {
    drawFrames(state, true);
}
BENCHMARK(BM_DrawFrameBuffersPlainLeftEye)->Unit(benchmark::kMicrosecond);

void BM_DrawFrameBuffersBothEyes(benchmark::State& state) {
    drawFrames(state, false);
}
BENCHMARK(BM_DrawFrameBuffersBothEyes)->Unit(benchmark::kMicrosecond);

// The whole busy frame as the console makes it and the desktop shows it: the worlds drawn
// into the frame buffers, then the display's picture. Mode 0 draws the plain left eye alone;
// side by side draws and shows both eyes.
void busyFrames(benchmark::State& state, StereoMode mode) {
    auto scene = std::make_unique<Console>();
    buildBusyScene(*scene);
    OffscreenDisplay display;
    StereoSettings stereo;
    stereo.mode = mode;
    display.setStereo(stereo);
    DrawSettings settings;
    settings.plainLeftEye = mode == StereoMode::LeftEye;
    const auto picture = std::make_unique<korrin::Picture>();
    for (auto _ : state) {
        drawFrameBuffers(scene->videoMemory, scene->vip, 0, settings);
        takePicture(*scene, *picture);
        display.renderFrame(*picture);
        benchmark::DoNotOptimize(display.output().frameSurface().pixel(100, 100));
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_BusyFrameMode0(benchmark::State& state) {
    busyFrames(state, StereoMode::LeftEye);
}
BENCHMARK(BM_BusyFrameMode0)->Unit(benchmark::kMicrosecond);

void BM_BusyFrameBothEyes(benchmark::State& state) {
    busyFrames(state, StereoMode::SideBySide);
}
BENCHMARK(BM_BusyFrameBothEyes)->Unit(benchmark::kMicrosecond);

} // namespace
