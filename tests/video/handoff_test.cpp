// The picture hand-off between a running emulation thread and a display that renders:
// the renderer only ever reads published snapshots, never the console's live memory.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <unistd.h>

#include "core/bus.h"
#include "core/core_access.h"
#include "core/vip_drawing.h"
#include "host/runner/machine.h"
#include "host/surfaces/offscreen_display.h"
#include "services/settings.h"
#include "v810_assembler.h"

namespace {

// Counts in r1 and writes the count all over video memory (the world table, a map,
// characters) and into the brightness and background registers, without end, the display
// on.
const char* kBusyVideoProgram = "start: movhi 0x0006, r0, r12\n"
                                " movea 0xF800, r12, r12\n" // 0x0005F800, the registers
                                " movea 0x0302, r0, r15\n"
                                " st.h r15, 0x22[r12]\n" // DPCTRL: the display on
                                "frame: add 1, r1\n"
                                " movhi 0x0002, r0, r10\n" // map segment 0
                                " movea 0x400, r0, r11\n"
                                "fill: st.w r1, 0[r10]\n"
                                " st.h r1, 0x6000[r0]\n" // a character row
                                " add 4, r10\n"
                                " add -1, r11\n"
                                " bne fill\n"
                                " movhi 0x0004, r0, r13\n"
                                " movea 0xD800, r13, r13\n" // 0x0003D800, world 0
                                " st.w r1, 0[r13]\n"
                                " st.w r1, 0x10[r0]\n"   // the count, where the test reads it,
                                " ori 0x8010, r0, r14\n" // in both left frame buffers
                                " st.w r1, 0[r14]\n"
                                " st.h r1, 0x24[r12]\n" // BRTA
                                " st.h r1, 0x70[r12]\n" // BKCOL
                                " br frame\n";

TEST(PictureHandOff, TheDisplayRendersPublishedFramesWhileTheEmulationRuns) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("korrin-handoff-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    v810::AssemblerOptions options;
    options.imageSize = 0x10000;
    options.entry = "start";
    const v810::AssemblyResult program = v810::assemble(kBusyVideoProgram, options);
    ASSERT_TRUE(program.ok()) << program.errorText();
    const std::string image = (dir / "busy.vb").string();
    std::ofstream(image, std::ios::binary)
        .write(reinterpret_cast<const char*>(program.bytes.data()),
               static_cast<std::streamsize>(program.bytes.size()));

    MemorySettingsStore store;
    setSettingsStore(&store);
    CMachine machine;
    ASSERT_TRUE(machine.LoadImage(image));
    OffscreenDisplay display;
    machine.Start();
    // The display side: ask, take the newest, draw; until twenty different pictures came.
    uint32_t lastCount = 0;
    int pictures = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (pictures < 20 && std::chrono::steady_clock::now() < end) {
        machine.pictures().request();
        const korrin::Picture* s = machine.pictures().latest();
        if (!s) {
            std::this_thread::yield();
            continue;
        }
        ASSERT_TRUE(display.renderFrame(*s));
        const uint32_t count = load32(s->frameBuffers[0].data() + 0x10);
        // Pictures only move forward.
        EXPECT_GE(count, lastCount);
        if (count != lastCount) ++pictures;
        lastCount = count;
        std::this_thread::yield();
    }
    machine.Stop();
    EXPECT_EQ(pictures, 20);
    // After Stop the last published picture is the console as it stopped.
    const korrin::Picture* last = machine.pictures().latest();
    ASSERT_NE(last, nullptr);
    EXPECT_TRUE(machine.core().showsPicture(*last));
    setSettingsStore(nullptr);
    std::filesystem::remove_all(dir);
}

// A picture like the last one published (a halted game, a still scene) is not published
// again, so the display has nothing new to draw: only the shown frame buffers, the
// brightness registers and the display's state make the picture.
TEST(PictureHandOff, AnUnchangedPictureIsNotPublishedAgain) {
    korrin::Core core;
    Console& c = korrin::consoleOf(core);
    c.vip.DPCTRL = 0x0302; // the display on: DISP, RE, SYNCE
    PictureExchange pictures;
    pictures.publish(core);
    const korrin::Picture* first = pictures.latest();
    ASSERT_NE(first, nullptr);
    c.vip.INTPND ^= 0x4008; // what every frame changes
    c.vip.XPSTTS ^= 0x001E;
    c.videoMemory[0x20000] ^= 1;                   // a map: drawn later, not shown now
    c.videoMemory[kLeftFrameBufferAt[1] + 5] ^= 1; // the pair not shown
    pictures.publish(core);
    EXPECT_EQ(pictures.latest(), first);
    struct Change {
        const char* what;
        std::function<void()> apply;
    } changes[] = {
        {"a byte of the left frame buffer", [&] { c.videoMemory[kLeftFrameBufferAt[0]] ^= 1; }},
        {"a byte of the right frame buffer",
         [&] { c.videoMemory[kRightFrameBufferAt[0] + 0x5FFF] ^= 1; }},
        {"a brightness register", [&] { c.vip.BRTA ^= 1; }},
        {"a column table entry", [&] { c.videoMemory[kRightColumnTable + 0x1FF] ^= 1; }},
        {"the pair shown", [&] { c.video.displayPair ^= 1; }},
        {"the display switched off", [&] { c.vip.DPCTRL = 0; }},
    };
    const auto now = std::make_unique<korrin::Picture>();
    for (const Change& change : changes) {
        const korrin::Picture* before = pictures.latest();
        change.apply();
        pictures.publish(core);
        const korrin::Picture* after = pictures.latest();
        EXPECT_NE(after, before) << change.what;
        EXPECT_FALSE(core.showsPicture(*before)) << change.what;
        EXPECT_TRUE(core.showsPicture(*after)) << change.what;
        core.takePicture(*now);
        EXPECT_EQ(*after, *now) << change.what;
    }
}

} // namespace
