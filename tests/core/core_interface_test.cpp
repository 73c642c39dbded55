// The console behind its front-end interface: images from bytes, frames, the keypad,
// cartridge RAM and states in memory, and instances that know nothing of each other.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "korrin/korrin.h"
#include "sha1.h"
#include "v810_assembler.h"

namespace {

// Adds `step` to a counter without end, keeping it in work RAM, cartridge RAM and video
// memory; reads the keypad into work RAM.
std::vector<uint8_t> counterImage(int step) {
    const std::string source = R"(
        .image 0x1000
        .org 0x07000000
start:  movw 0x05000000, r10
        movw 0x06000000, r11
        movw 0x02000000, r12
        movea )" + std::to_string(step) +
                               R"(, r0, r2
loop:   add r2, r1
        st.w r1, 0[r10]
        st.b r1, 0[r11]
        st.h r1, 0x100[r0]
        movea 0x84, r0, r3
        st.b r3, 0x28[r12]      ; latch the keypad
        ld.b 0x10[r12], r4
        st.b r4, 4[r10]
        ld.b 0x14[r12], r4
        st.b r4, 5[r10]
        br loop
        .org 0xFFFFFFF0
        movw start, r1
        jmp [r1]
)";
    const v810::AssemblyResult program = v810::assemble(source);
    EXPECT_TRUE(program.ok()) << program.errorText();
    return program.bytes;
}

uint32_t counter(korrin::Core& core) {
    uint32_t value = 0;
    for (int k = 0; k < 4; ++k)
        value |= uint32_t{core.peek(0x05000000 + k)} << (8 * k);
    return value;
}

struct Outcome {
    std::vector<uint8_t> state;
    std::vector<uint8_t> ram;
    bool operator==(const Outcome&) const = default;
};

Outcome run(const std::vector<uint8_t>& image, int frames, bool consoleTiming) {
    korrin::Core core;
    std::string error;
    EXPECT_TRUE(core.loadImage(image, "counter.vb", error)) << error;
    korrin::CoreOptions options;
    options.consoleTiming = consoleTiming;
    core.setOptions(options);
    for (int f = 0; f < frames; ++f)
        core.runFrame();
    const auto ram = core.cartridgeRam();
    return {core.saveState(), {ram.begin(), ram.end()}};
}

TEST(CoreInterface, TwoCoresOnTwoThreadsRunAsEachDoesAlone) {
    const std::vector<uint8_t> a = counterImage(1), b = counterImage(7);
    const Outcome aloneA = run(a, 40, false), aloneB = run(b, 40, true);
    ASSERT_FALSE(aloneA.state.empty());
    EXPECT_NE(aloneA.ram, aloneB.ram);
    Outcome threadA, threadB;
    std::thread first([&] { threadA = run(a, 40, false); });
    std::thread second([&] { threadB = run(b, 40, true); });
    first.join();
    second.join();
    EXPECT_TRUE(threadA == aloneA);
    EXPECT_TRUE(threadB == aloneB);
}

TEST(CoreInterface, ImagesAreCheckedAndARefusalKeepsTheLoadedOne) {
    korrin::Core core;
    std::string error;
    EXPECT_FALSE(core.loaded());
    EXPECT_EQ(core.runFrame(), 0u);
    const std::vector<uint8_t> image = counterImage(1);
    ASSERT_TRUE(core.loadImage(image, "counter.vb", error));
    const korrin::ImageInfo info = core.info();
    EXPECT_EQ(info.name, "counter.vb");
    EXPECT_EQ(info.size, image.size());
    EXPECT_EQ(info.sha1, sha1Of(image.data(), image.size()));
    struct Case {
        std::vector<uint8_t> bytes;
        const char* reason;
    } cases[] = {{{}, "empty file"},
                 {std::vector<uint8_t>(1000), "size not a whole number of 1024-byte blocks"},
                 {std::vector<uint8_t>(0x1000000 + 1024), "larger than the 16 MiB cartridge area"}};
    for (const Case& c : cases) {
        EXPECT_FALSE(core.loadImage(c.bytes, "bad.vb", error));
        EXPECT_EQ(error, c.reason);
        EXPECT_EQ(core.info().sha1, info.sha1) << c.reason;
    }
}

TEST(CoreInterface, FramesKeypadAndCartridgeRam) {
    korrin::Core core;
    std::string error;
    ASSERT_TRUE(core.loadImage(counterImage(1), "counter.vb", error));
    // Every frame is 400,000 clocks, the first one too: 8000 instructions at a flat 50.
    korrin::CoreOptions options;
    options.consoleTiming = false;
    core.setOptions(options);
    EXPECT_EQ(core.runFrame(), 8000u);
    EXPECT_EQ(core.runFrame(), 8000u);
    core.setKeypad(0x1004); // Start and A
    core.runFrame();
    EXPECT_EQ(core.peek(0x05000004) & 0x04, 0x04);
    EXPECT_EQ(core.peek(0x05000005) & 0x10, 0x10);
    EXPECT_EQ(core.cartridgeRam()[0], static_cast<uint8_t>(counter(core)));
    // The picture holds what the program wrote into video memory.
    EXPECT_EQ(core.memory(korrin::Region::VideoMemory)[0x100], static_cast<uint8_t>(counter(core)));
    // A reset starts a fresh frame.
    core.reset();
    EXPECT_EQ(core.runFrame(), 8000u);
}

TEST(CoreInterface, StatesInMemoryContinueExactlyAndARefusedOneChangesNothing) {
    korrin::Core core;
    std::string error;
    ASSERT_TRUE(core.loadImage(counterImage(3), "counter.vb", error));
    for (int f = 0; f < 10; ++f)
        core.runFrame();
    const std::vector<uint8_t> state = core.saveState();
    for (int f = 0; f < 10; ++f)
        core.runFrame();
    const uint32_t after = counter(core);
    const std::vector<uint8_t> later = core.saveState();

    ASSERT_TRUE(core.loadState(state, error)) << error;
    for (int f = 0; f < 10; ++f)
        core.runFrame(); // no start-up run after a load
    EXPECT_EQ(counter(core), after);
    EXPECT_EQ(core.saveState(), later);

    std::vector<uint8_t> damaged = state;
    damaged[damaged.size() / 2] ^= 0x40;
    EXPECT_FALSE(core.loadState(damaged, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(core.saveState(), later);
    EXPECT_FALSE(core.loadState(std::vector<uint8_t>(state.begin(), state.begin() + 40), error));
    EXPECT_EQ(core.saveState(), later);

    // A state of another image is refused too.
    korrin::Core other;
    ASSERT_TRUE(other.loadImage(counterImage(5), "other.vb", error));
    EXPECT_FALSE(other.loadState(state, error));
    EXPECT_FALSE(error.empty());
}

} // namespace
