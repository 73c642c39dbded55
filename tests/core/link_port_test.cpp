// The link port, alone and with a cable to a second console. Figures from the documents:
// 8 bits at 20 us a bit (3,200 clocks a transfer), C-Stat (CCR bit 1) set meanwhile, the
// link interrupt at level 3 (handler 0xFFFFFE30) unless CCR bit 7 or, for COMCNT's sample,
// CCSR bit 7 holds it back; COMCNT pulled up (CCSR bit 0 reads 1) while nobody pulls it low;
// a master with nobody answering shifts in 0xFF.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/bus.h"
#include "core/console.h"
#include "core/core_access.h"
#include "core/cpu.h"
#include "core/processor_state.h"
#include "core/state_file.h"
#include "korrin/korrin.h"
#include "support/link_cartridge.h"
#include "v810_assembler.h"

namespace {

constexpr uint32_t kCCR = 0x02000000;
constexpr uint32_t kCCSR = 0x02000004;
constexpr uint32_t kCDTR = 0x02000008;
constexpr uint32_t kCDRR = 0x0200000C;
constexpr uint32_t kTransferClocks = 3200;

// Idles with interrupts on; the link interrupt's handler counts itself in work RAM word 0.
const char* const kIdleProgram = R"(
        .image 0x10000
        .org 0x07000000
start:  ldsr r0, psw
        movw 0x05000000, r10
idle:   ld.w 8[r10], r1
        add 1, r1
        st.w r1, 8[r10]
        br idle
count:  movw 0x05000000, r20
        ld.w 0[r20], r21
        add 1, r21
        st.w r21, 0[r20]
        reti
        .org 0xFFFFFE30
        movw count, r20
        jmp [r20]
        .org 0xFFFFFFF0
        movw start, r1
        jmp [r1]
)";

std::vector<uint8_t> assembled(const char* source) {
    const v810::AssemblyResult program = v810::assemble(source);
    EXPECT_TRUE(program.ok()) << program.errorText();
    return program.bytes;
}

std::unique_ptr<korrin::Core> loadedCore(const std::vector<uint8_t>& image) {
    auto core = std::make_unique<korrin::Core>();
    std::string error;
    EXPECT_TRUE(core->loadImage(image, "link.vb", error)) << error;
    return core;
}

uint32_t wordAt(korrin::Core& core, uint32_t address) {
    return readWord(korrin::consoleOf(core), address);
}

TEST(LinkPort, TransfersAloneWithNothingConnected) {
    struct Case {
        const char* what;
        uint8_t ccsr; // written first
        uint8_t ccr;
        bool shifts;     // C-Stat sets, then clears after 3,200 clocks
        bool waits;      // C-Stat stays set: a slave with no master
        uint8_t cdrr;    // afterwards
        uint32_t asks;   // link interrupts taken
        uint8_t ccsrEnd; // CCSR afterwards
    } cases[] = {
        {"master", 0xFF, 0x04, true, false, 0xFF, 1, 0xFF},
        {"master, C-Int-Inh", 0xFF, 0x84, true, false, 0xFF, 0, 0xFF},
        // COMCNT pulled low by the console itself: CC-Rd reads 0 and the end samples it
        // (CC-Smp 0), which asks for the interrupt while CC-Int-Inh is clear.
        {"master, COMCNT low, CC-Int", 0x7D, 0x84, true, false, 0xFF, 1, 0x78},
        {"master, COMCNT low, CC-Int-Inh", 0xFD, 0x84, true, false, 0xFF, 0, 0xF8},
        {"slave", 0xFF, 0x14, false, true, 0x00, 0, 0xFF},
        {"no C-Start", 0xFF, 0x00, false, false, 0x00, 0, 0xFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto core = loadedCore(assembled(kIdleProgram));
        Console& console = korrin::consoleOf(*core);
        core->runFrame();
        EXPECT_EQ(readByte(console, kCCSR), 0xFF); // released: CC-Rd and CC-Smp read 1
        writeByte(console, kCCSR, c.ccsr);
        writeByte(console, kCDTR, 0x5A);
        const uint64_t start = console.clock.cycles;
        writeByte(console, kCCR, c.ccr);
        // C-Stat at every instruction boundary: set up to the last before the end, clear
        // from the first at or after it.
        uint64_t clearedAt = 0;
        while (console.clock.cycles < start + 2 * kTransferClocks) {
            const uint64_t at = console.clock.cycles;
            stepInstructions(console, 1);
            const bool stat = readByte(console, kCCR) & 0x02;
            if (!stat && !clearedAt) clearedAt = at;
            if (stat && clearedAt) ADD_FAILURE() << "C-Stat set again at " << at - start;
        }
        if (c.shifts) {
            EXPECT_GE(clearedAt, start + kTransferClocks);
            EXPECT_LT(clearedAt, start + kTransferClocks + 20); // the first boundary after
        } else {
            EXPECT_EQ(clearedAt, c.waits ? 0 : start);
        }
        core->runFrame();
        EXPECT_EQ(readByte(console, kCDRR), c.cdrr);
        EXPECT_EQ(wordAt(*core, 0x05000000), c.asks); // once, though the handler clears nothing
        EXPECT_EQ(readByte(console, kCCSR), c.ccsrEnd);
        EXPECT_EQ(readByte(console, kCCR) & 0x02, c.waits ? 0x02 : 0x00);
    }
}

// A request waits while the processor cannot take it, and a write of CCR with C-Int-Inh
// takes it back; a new transfer's start does as well.
TEST(LinkPort, InterruptRequestWaitsUntilTakenOrInhibited) {
    struct Case {
        const char* what;
        uint8_t writeAfterEnd; // to CCR after the end, while interrupts are held off
        uint32_t asks;
    } cases[] = {
        {"nothing written", 0x00, 1},
        {"C-Int-Inh written", 0x80, 0},
        {"next transfer started", 0x04, 1}, // only the second transfer's end asks
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto core = loadedCore(assembled(kIdleProgram));
        Console& console = korrin::consoleOf(*core);
        core->runFrame();
        console.cpu.sr[PSW] |= PSW_ID;
        writeByte(console, kCCR, 0x04);
        runClocks(console, 2 * kTransferClocks);
        EXPECT_EQ(wordAt(*core, 0x05000000), 0u);
        if (c.writeAfterEnd) writeByte(console, kCCR, c.writeAfterEnd);
        console.cpu.sr[PSW] &= ~PSW_ID;
        core->runFrame();
        EXPECT_EQ(wordAt(*core, 0x05000000), c.asks);
    }
}

// A state taken while a transfer shifts holds the rest of it: the loaded console ends it at
// the same clock as the one that went on, to the last byte of the state.
TEST(LinkPort, StateTakenMidTransferEndsItAfterLoading) {
    const std::vector<uint8_t> image = assembled(kIdleProgram);
    auto going = loadedCore(image);
    Console& console = korrin::consoleOf(*going);
    going->runFrame();
    writeByte(console, kCCSR, 0x7D); // the COMCNT sample asks too
    writeByte(console, kCCR, 0x84);
    const std::vector<uint8_t> state = going->saveState();

    auto loaded = loadedCore(image);
    std::string error;
    ASSERT_TRUE(loaded->loadState(state, error)) << error;
    going->runFrame();
    loaded->runFrame();
    EXPECT_EQ(wordAt(*going, 0x05000000), 1u);
    EXPECT_EQ(readByte(korrin::consoleOf(*loaded), kCDRR), 0xFF);
    EXPECT_EQ(loaded->saveState(), going->saveState());
}

// A state of the layout before the link port ran (no LINK section) loads: no transfer runs
// and COMCNT is released.
TEST(LinkPort, StateWithoutTheLinkSectionLoads) {
    const std::vector<uint8_t> image = assembled(kIdleProgram);
    auto core = loadedCore(image);
    core->runFrame();
    writeByte(korrin::consoleOf(*core), kCCR, 0x14); // a slave waits
    const std::vector<uint8_t> state = core->saveState();
    ParsedStateFile parsed;
    std::string error;
    ASSERT_TRUE(parseStateFile(state, parsed, error)) << error;
    ASSERT_NE(parsed.find("LINK"), nullptr);
    StateFileBuilder older(parsed.image);
    for (const StateSection& section : parsed.sections) {
        if (section.name == "LINK") continue;
        older.begin(section.name);
        older.putBytes(section.body.data(), section.body.size());
    }

    auto loaded = loadedCore(image);
    ASSERT_TRUE(loaded->loadState(older.finish(), error)) << error;
    Console& console = korrin::consoleOf(*loaded);
    EXPECT_EQ(readByte(console, kCCR), 0x7D); // C-Clk-Sel kept, C-Stat clear
    EXPECT_EQ(readByte(console, kCCSR), 0xFF);
    loaded->runFrame();
    writeByte(console, kCCR, 0x04);
    loaded->runFrame();
    EXPECT_EQ(wordAt(*loaded, 0x05000000), 1u);
}

// Two cartridges find each other over the cable: the one that looks at COMCNT first waits
// as slave, the other clocks four bytes each way. Which console runs first in the lock-step
// changes nothing, to the last byte of either state.
TEST(LinkCable, CartridgesTradeBytesBothWays) {
    struct Run {
        std::vector<uint8_t> states[2];
    };
    const auto play = [](bool secondLeads) {
        auto first = loadedCore(link_cartridge::image(1));
        auto second = loadedCore(link_cartridge::image(2));
        korrin::Core* order[2] = {first.get(), second.get()};
        if (secondLeads) std::swap(order[0], order[1]);
        korrin::link(*order[0], *order[1]);
        EXPECT_TRUE(first->linked() && second->linked());
        for (int frame = 0; frame < 10; ++frame)
            for (korrin::Core* core : order)
                core->runFrame();
        struct Expect {
            korrin::Core* core;
            uint32_t role;
            uint8_t from; // the partner's first byte
        } expect[] = {{first.get(), 2, 0x20}, {second.get(), 1, 0x10}};
        for (const Expect& e : expect) {
            SCOPED_TRACE(e.role == 1 ? "master" : "slave");
            EXPECT_EQ(wordAt(*e.core, 0x05000004), e.role);
            EXPECT_EQ(wordAt(*e.core, 0x05000008), 4u);
            for (uint32_t i = 0; i < 4; ++i) {
                EXPECT_EQ(e.core->peek(0x05000010 + i), e.from + i) << i;
                EXPECT_EQ(e.core->peek(0x05000014 + i) & 0x02, 0x02) << i; // C-Stat
            }
        }
        return Run{{first->saveState(), second->saveState()}};
    };
    const Run firstLeads = play(false);
    const Run secondLeads = play(true);
    EXPECT_EQ(firstLeads.states[0], secondLeads.states[0]);
    EXPECT_EQ(firstLeads.states[1], secondLeads.states[1]);
}

// Pulls COMCNT low and releases it again every few hundred clocks, and counts in work RAM
// word 0 the looks that find it released right after letting go: the count follows the
// partner's side of the line to the clock. Signals are on the cable at every moment.
std::vector<uint8_t> toggler(int span) {
    const std::string source = R"(
        .image 0x10000
        SPAN = )" + std::to_string(span) +
                               R"(
        .org 0x07000000
start:  movw 0x05000000, r10
        movw 0x02000000, r11
        movea 0xFD, r0, r3
        movea 0xFF, r0, r4
loop:   st.b r3, 4[r11]             ; COMCNT low
        movea SPAN, r0, r2
low:    add -1, r2
        bne low
        st.b r4, 4[r11]             ; released
        ld.b 4[r11], r1
        andi 1, r1, r1
        ld.w 0[r10], r6
        add r1, r6
        st.w r6, 0[r10]
        movea SPAN, r0, r2
high:   add -1, r2
        bne high
        br loop
        .org 0xFFFFFFF0
        movw start, r1
        jmp [r1]
)";
    return assembled(source.c_str());
}

// States of both consoles taken between any two frames, loaded into a second linked pair,
// go on as the first pair does, what was on its way over the cable included.
TEST(LinkCable, StatesOfBothConsolesGoOnAsTheRunDid) {
    struct Pair {
        const char* what;
        std::vector<uint8_t> images[2];
    } pairs[] = {
        {"cartridges trading", {link_cartridge::image(1), link_cartridge::image(2)}},
        {"COMCNT toggled", {toggler(37), toggler(53)}},
    };
    for (const Pair& pair : pairs)
        for (int taken = 0; taken < 4; ++taken) {
            SCOPED_TRACE(std::string(pair.what) + ", after frame " + std::to_string(taken));
            std::unique_ptr<korrin::Core> going[2], loaded[2];
            for (int id = 0; id < 2; ++id) {
                going[id] = loadedCore(pair.images[id]);
                loaded[id] = loadedCore(pair.images[id]);
            }
            korrin::link(*going[0], *going[1]);
            korrin::link(*loaded[0], *loaded[1]);
            for (int frame = 0; frame <= taken; ++frame)
                for (auto& core : going)
                    core->runFrame();
            for (int id = 0; id < 2; ++id) {
                std::string error;
                ASSERT_TRUE(loaded[id]->loadState(going[id]->saveState(), error)) << error;
            }
            for (int frame = 0; frame < 4; ++frame)
                for (int id = 0; id < 2; ++id) {
                    going[id]->runFrame();
                    loaded[id]->runFrame();
                }
            for (int id = 0; id < 2; ++id) {
                EXPECT_GT(wordAt(*going[id], 0x05000000), 0u);
                EXPECT_EQ(loaded[id]->saveState(), going[id]->saveState()) << id;
            }
        }
}

// A console that leaves its port alone runs the same linked as alone: the lock-step's
// stretches change nothing of its time.
TEST(LinkCable, LinkedConsoleRunsAsAloneWhenThePortIsUnused) {
    const char* const kTimerProgram = R"(
        .image 0x10000
        .org 0x07000000
start:  ldsr r0, psw
        movw 0x05000000, r10
        movw 0x02000000, r11
        movea 7, r0, r1
        st.b r1, 0x18[r11]          ; TLR: every 8 steps
        st.b r0, 0x1C[r11]
        movea 0x19, r0, r1
        st.b r1, 0x20[r11]          ; TCR: 20 us steps, interrupt, on
idle:   ld.w 8[r10], r1
        add 1, r1
        st.w r1, 8[r10]
        br idle
tick:   movw 0x05000004, r20
        ld.w 0[r20], r21
        add 1, r21
        st.w r21, 0[r20]
        movea 0x1D, r0, r21
        st.b r21, 0x20[r11]         ; Z-Stat-Clr
        reti
        .org 0xFFFFFE10
        movw tick, r20
        jmp [r20]
        .org 0xFFFFFFF0
        movw start, r1
        jmp [r1]
)";
    const std::vector<uint8_t> image = assembled(kTimerProgram);
    auto alone = loadedCore(image);
    auto linked = loadedCore(image);
    auto partner = loadedCore(link_cartridge::image(1)); // waits as slave, COMCNT low
    korrin::link(*linked, *partner);
    for (int frame = 0; frame < 4; ++frame) {
        alone->runFrame();
        linked->runFrame();
        partner->runFrame();
    }
    EXPECT_GT(wordAt(*alone, 0x05000004), 400u); // one every 3,200 clocks
    // The one difference: the partner's side of COMCNT, pulled low by its slave.
    EXPECT_EQ(readByte(korrin::consoleOf(*linked), kCCSR), 0xFE);
    korrin::unlink(*linked);
    EXPECT_FALSE(linked->linked() || partner->linked());
    EXPECT_EQ(readByte(korrin::consoleOf(*linked), kCCSR), 0xFF);
    EXPECT_EQ(linked->saveState(), alone->saveState());
}

} // namespace
