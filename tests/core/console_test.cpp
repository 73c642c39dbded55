// One console per machine: machines side by side, resets at batch boundaries, and the one
// address decoder that the bus and the processor's fast paths share.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "core/core_access.h"
#include "core/cycles.h"
#include "core/frame.h"
#include "cpu_harness.h"
#include "host/runner/emulation.h"
#include "services/settings.h"
#include "support/console_access.h"
#include "test_support.h"
#include "v810_assembler.h"

using namespace testing_support;

namespace {

// Assembles a program entered from the reset vector into a 64 KiB image file.
std::string writeProgram(const TempDir& dir, const std::string& name, const std::string& source) {
    v810::AssemblerOptions options;
    options.imageSize = 0x10000;
    options.entry = "start";
    const v810::AssemblyResult program = v810::assemble(source, options);
    EXPECT_TRUE(program.ok()) << program.errorText();
    const std::string path = dir.file(name);
    writeFile(path, program.bytes);
    return path;
}

// Waits (without sleeping a fixed time) until the condition holds; false after 20 s.
template <typename F> bool waitUntil(F condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::yield();
    }
    return true;
}

// Marks work RAM, cartridge RAM and video memory with its own value, then counts.
std::string markingProgram(uint16_t mark) {
    return "start: movhi 0x0500, r0, r10\n"
           " movhi 0x0600, r0, r11\n"
           " movea " +
           std::to_string(mark) +
           ", r0, r1\n"
           "loop: st.w r1, 0[r10]\n"
           " st.h r1, 0[r11]\n"
           " st.w r1, 0x100[r0]\n"
           " add 1, r2\n"
           " st.w r2, 4[r10]\n"
           " br loop\n";
}

TEST(Consoles, TwoMachinesRunDifferentImagesSideBySide) {
    TempDir dir;
    MemorySettingsStore store;
    setSettingsStore(&store);
    store.writeInt(kOptions, kRam, 1);
    CMachine a, b;
    ASSERT_TRUE(a.LoadImage(writeProgram(dir, "a.vb", markingProgram(0x1111))));
    ASSERT_TRUE(b.LoadImage(writeProgram(dir, "b.vb", markingProgram(0x2222))));
    EXPECT_NE(korrin::consoleOf(a.core()).image.get(), korrin::consoleOf(b.core()).image.get());
    a.Start();
    b.Start();
    EXPECT_TRUE(waitUntil([&] { return a.batchesRun() >= 3 && b.batchesRun() >= 3; }));
    a.Stop();
    b.Stop();

    for (auto [machine, mark] : {std::pair{&a, 0x1111u}, std::pair{&b, 0x2222u}}) {
        SCOPED_TRACE(mark);
        const Console& c = korrin::consoleOf(machine->core());
        EXPECT_EQ(load32(c.workRam), mark);
        EXPECT_EQ(load16(c.cartridgeRam), mark);
        EXPECT_EQ(load32(c.videoMemory + 0x100), mark);
        EXPECT_GT(load32(c.workRam + 4), 1000u); // it kept counting
        // Each machine writes its own save file from its own cartridge RAM.
        const std::vector<uint8_t> save =
            readFile(saveFilePath(dir.file(mark == 0x1111 ? "a.vb" : "b.vb")));
        ASSERT_EQ(save.size(), kSaveFileSize);
        EXPECT_EQ(load16(save.data()), mark);
    }
    setSettingsStore(nullptr);
}

// After a reset the program counts in work RAM from zero; its count tells how many
// instructions ran since the reset, to the instruction.
const char* kCountingProgram = "start: movhi 0x0500, r0, r10\n"
                               " mov r0, r5\n"
                               "loop: add 1, r5\n"
                               " st.w r5, 0[r10]\n"
                               " br loop\n";

// Stores after n instructions from the reset vector: the entry stub (3 instructions) and
// the set-up (2) run first, then each turn of the loop stores once, at its second step.
uint32_t storesAfter(uint64_t n) {
    return n < 7 ? 0 : static_cast<uint32_t>((n - 7) / 3 + 1);
}

TEST(Consoles, AResetWhileRunningIsAppliedAtABatchBoundary) {
    TempDir dir;
    MemorySettingsStore store;
    store.writeInt(kOptions, kTiming, 0); // a flat 50 clocks: 8000 instructions a frame
    setSettingsStore(&store);
    CMachine machine;
    ASSERT_TRUE(machine.LoadImage(writeProgram(dir, "count.vb", kCountingProgram)));
    machine.Start();
    ASSERT_TRUE(waitUntil([&] { return machine.batchesRun() >= 2; }));
    const uint64_t requestedAfter = machine.batchesRun();
    machine.requestReset();
    ASSERT_TRUE(waitUntil([&] { return machine.resetAppliedAfterBatch() != 0; }));
    const uint64_t applied = machine.resetAppliedAfterBatch();
    ASSERT_TRUE(waitUntil([&] { return machine.batchesRun() >= applied + 3; }));
    machine.Stop();

    // The reset came at the first boundary after the request, or a later one.
    EXPECT_GE(applied, requestedAfter);
    // Every batch after it was a whole frame batch: a reset inside a batch, or none, would
    // leave a count that no number of whole batches gives.
    const uint64_t batches = machine.batchesRun() - applied;
    EXPECT_GE(batches, 3u);
    EXPECT_EQ(load32(korrin::consoleOf(machine.core()).workRam),
              storesAfter(batches * (kCyclesPerFrame / kRuleClocksPerInstruction)));
    setSettingsStore(nullptr);
}

// ---- The address decoder --------------------------------------------------------------

// Every area, the ends of each, its mirrors, the holes between, and addresses with bits
// 27-31 set.
const uint32_t kWalk[] = {
    0x00000000, 0x00000101, 0x00012346, 0x0003FFFC, 0x0003FFFF, // video memory
    0x00040024, 0x0005F800, 0x0005F824, 0x0005F86A, 0x0005FFFE, // video registers
    0x00060000, 0x00077FFC, 0x00080000, 0x00FFFFFC,             // holes of area 0
    0x00078000, 0x00079FFE, 0x0007A002, 0x0007E010, 0x0007FFFC, // character mirror
    0x01000000, 0x01000203, 0x010005FC, 0x01000600, 0x01FFFFFC, // sound block and hole
    0x02000018, 0x0200001C, 0x02FFFF24, 0x02000040,             // hardware registers
    0x03000000, 0x04123456,                                     // nothing
    0x05000000, 0x0500FFFC, 0x0500FFFF, 0x05010006, 0x05FFFFFC, // work RAM and mirrors
    0x06000000, 0x06007FFE, 0x06008002, 0x06FFFFFC,             // cartridge RAM, mirrors
    0x07000000, 0x0700FFFC, 0x07012344, 0x07FFFFF0,             // image and mirrors
    0xFD000010, 0xF8000100, 0xFFFFFFF0, 0x8007A000, 0x2600000C, // upper bits ignored
};

class AddressDecoder : public cpu_test::CpuTest {
  protected:
    struct Memories {
        std::vector<uint8_t> bytes;
        explicit Memories(const Console& c) {
            append(c.videoMemory, kVideoMemorySize);
            append(c.soundBlock, kSoundBlockSize);
            append(c.workRam, kWorkRamSize);
            append(c.cartridgeRam, kCartridgeRamSize);
            append(&c.vip, sizeof c.vip);
            append(&c.link, sizeof c.link);
            append(&c.keypad, sizeof c.keypad);
            append(&c.timer, sizeof c.timer);
            append(&c.waits, sizeof c.waits);
        }
        void append(const void* p, size_t n) {
            const auto* b = static_cast<const uint8_t*>(p);
            bytes.insert(bytes.end(), b, b + n);
        }
        void restore(Console& c) const {
            size_t at = 0;
            auto take = [&](void* p, size_t n) {
                std::memcpy(p, bytes.data() + at, n);
                at += n;
            };
            take(c.videoMemory, kVideoMemorySize);
            take(c.soundBlock, kSoundBlockSize);
            take(c.workRam, kWorkRamSize);
            take(c.cartridgeRam, kCartridgeRamSize);
            take(&c.vip, sizeof c.vip);
            take(&c.link, sizeof c.link);
            take(&c.keypad, sizeof c.keypad);
            take(&c.timer, sizeof c.timer);
            take(&c.waits, sizeof c.waits);
        }
    };

    // Every storage byte different, so a load from the wrong place shows.
    void fillPatterns() {
        for (uint32_t k = 0; k < kVideoMemorySize; ++k)
            console.videoMemory[k] = static_cast<uint8_t>(k * 13 + (k >> 8));
        for (uint32_t k = 0; k < kSoundBlockSize; ++k)
            console.soundBlock[k] = static_cast<uint8_t>(k * 5 + 1);
        for (uint32_t k = 0; k < kWorkRamSize; ++k)
            console.workRam[k] = static_cast<uint8_t>(k * 7 + (k >> 8) + 3);
        for (uint32_t k = 0; k < kCartridgeRamSize; ++k)
            console.cartridgeRam[k] = static_cast<uint8_t>(k * 11 + (k >> 8) + 9);
        vip.BRTA = 0x1234;
        vip.JPLT[1] = 0x00E4;
    }

    // Runs the one instruction at `label` with r10 = address.
    void runAt(const char* label, uint32_t address) {
        cpu.PC = symbol(label);
        cpu.r[10] = address;
        stepInstructions(1);
    }
};

TEST_F(AddressDecoder, LoadsAndStoresAgreeWithTheBusByteForByte) {
    load("lw: ld.w 0[r10], r1\n"
         "lh: ld.h 0[r10], r1\n"
         "lb: ld.b 0[r10], r1\n"
         "ih: in.h 0[r10], r1\n"
         "ib: in.b 0[r10], r1\n"
         "sw: st.w r2, 0[r10]\n"
         "sh: st.h r2, 0[r10]\n"
         "sb: st.b r2, 0[r10]\n");
    fillPatterns();
    for (uint32_t a : kWalk) {
        SCOPED_TRACE(::testing::Message() << std::hex << a);
        runAt("lw", a);
        EXPECT_EQ(cpu.r[1], readWord(a));
        runAt("lh", a);
        EXPECT_EQ(cpu.r[1], static_cast<uint32_t>(static_cast<int16_t>(readHalfword(a))));
        runAt("lb", a);
        EXPECT_EQ(cpu.r[1], static_cast<uint32_t>(static_cast<int8_t>(readByte(a))));
        runAt("ih", a);
        EXPECT_EQ(cpu.r[1], readHalfword(a));
        runAt("ib", a);
        EXPECT_EQ(cpu.r[1], readByte(a));

        struct Store {
            const char* label;
            void (*bus)(Console&, uint32_t, uint32_t);
        } stores[] = {
            {"sw", [](Console& c, uint32_t x, uint32_t v) { ::writeWord(c, x, v); }},
            {"sh", [](Console& c, uint32_t x, uint32_t v) { ::writeHalfword(c, x, uint16_t(v)); }},
            {"sb", [](Console& c, uint32_t x, uint32_t v) { ::writeByte(c, x, uint8_t(v)); }},
        };
        for (const Store& s : stores) {
            SCOPED_TRACE(s.label);
            const Memories before(console);
            cpu.r[2] = 0xA5C3E1F7;
            runAt(s.label, a);
            const Memories byInstruction(console);
            before.restore(console);
            s.bus(console, a, 0xA5C3E1F7);
            const Memories byBus(console);
            before.restore(console);
            EXPECT_TRUE(byInstruction.bytes == byBus.bytes);
        }
    }
}

TEST_F(AddressDecoder, FetchesAgreeWithTheBusInWorkRamTheImageAndTheirMirrors) {
    // movea 0x1234, r0, r20: hw1 0xA280, hw2 0x1234.
    constexpr uint16_t kHw1 = 0x28 << 10 | 20 << 5 | 0;
    constexpr uint16_t kHw2 = 0x1234;
    load("start: br start\n.org 0x07008000\ncode: movea 0x1234, r0, r20\n");
    const uint32_t code = symbol("code");
    ASSERT_EQ(readHalfword(code), kHw1);
    // The image through its mirrors; the fetch decodes like the bus.
    for (uint32_t pc :
         {code, code + 0x10000, code + 0x00F00000, code | 0xF8000000, code + 0x10000 * 0xFF}) {
        SCOPED_TRACE(::testing::Message() << std::hex << pc);
        cpu.r[20] = 0;
        cpu.PC = pc;
        stepInstructions(1);
        EXPECT_EQ(cpu.r[20], 0x1234u);
        EXPECT_EQ(cpu.PC, pc + 4);
    }
    // Work RAM: written through the bus at one address, run from every mirror, including an
    // instruction whose second halfword wraps to the start of the 64 KiB.
    for (uint32_t at : {0x05000100u, 0x0500FFFEu}) {
        writeHalfword(at, kHw1);
        writeHalfword(at + 2, kHw2);
        for (uint32_t mirror : {0u, 0x10000u, 0x00FE0000u, 0xF8000000u}) {
            const uint32_t pc = at + mirror;
            SCOPED_TRACE(::testing::Message() << std::hex << pc);
            cpu.r[20] = 0;
            cpu.PC = pc;
            stepInstructions(1);
            EXPECT_EQ(cpu.r[20], 0x1234u);
        }
    }
}

} // namespace
