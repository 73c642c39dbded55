// System registers, interrupt acceptance and return, and the floating-point group.
#include "core/cycles.h"
#include "core/interrupts.h"
#include "cpu_harness.h"

using namespace cpu_test;

namespace {

class CpuSystem : public CpuTest {};

TEST_F(CpuSystem, LdsrAndStsrReachAllThirtyTwoSlots) {
    for (int slot = 0; slot < 32; ++slot) {
        const uint32_t value = 0xA5000000u | static_cast<uint32_t>(slot) << 8 | 0x5A;
        load("ldsr r1, " + std::to_string(slot) + "\nstsr " + std::to_string(slot) +
             ", r2\nend: br end\n");
        cpu.r[1] = value;
        cpu.r[2] = 0;
        const uint32_t before = cpu.sr[slot];
        ASSERT_TRUE(runUntil("end", 4));
        // ECR, PIR and TKCW are read-only: LDSR leaves them as they were.
        const bool readOnly = slot == ECR || slot == PIR || slot == TKCW;
        EXPECT_EQ(cpu.sr[slot], readOnly ? before : value) << slot;
        EXPECT_EQ(cpu.r[2], cpu.sr[slot]) << slot;
    }
    load("ldsr r1, psw\nstsr pir, r3\nend: br end\n");
    cpu.r[1] = 0xFFFFFFFF;
    ASSERT_TRUE(runUntil("end", 4));
    EXPECT_EQ(cpu.sr[PSW], 0xFFFFFFFFu); // all 32 bits, flags included
    EXPECT_EQ(cpu.r[3], 0x8300u);        // the reset value
}

TEST_F(CpuSystem, EiDiAndReti) {
    load("di\nstsr psw, r1\nei\nstsr psw, r2\nend: br end\n");
    cpu.sr[PSW] = 0x0003000F;
    ASSERT_TRUE(runUntil("end", 6));
    EXPECT_EQ(cpu.r[1], 0x0003100Fu);
    EXPECT_EQ(cpu.r[2], 0x0003000Fu);

    // NP clear: EIPC and EIPSW; NP set: FEPC and FEPSW.
    load("reti\n");
    cpu.sr[PSW] = PSW_EP | PSW_ID;
    cpu.sr[EIPC] = 0x07000100;
    cpu.sr[EIPSW] = 0x00020005;
    cpu.sr[FEPC] = 0x07000200;
    cpu.sr[FEPSW] = 0x00000002;
    stepInstructions(1);
    EXPECT_EQ(cpu.PC, 0x07000100u);
    EXPECT_EQ(cpu.sr[PSW], 0x00020005u);

    cpu.PC = 0x07000000;
    cpu.sr[PSW] = PSW_NP | PSW_EP;
    stepInstructions(1);
    EXPECT_EQ(cpu.PC, 0x07000200u);
    EXPECT_EQ(cpu.sr[PSW], 0x00000002u);
}

struct InterruptCase {
    const char* name;
    uint32_t psw;
    int level;
    bool accepted;
    uint32_t pswAfter; // when accepted
};

// Levels 0 (keypad), 1 (timer) and 4 (video) have sources on the console.
const InterruptCase kInterruptCases[] = {
    {"reset state (NP)", 0x00008000, 4, false, 0},
    {"enabled", 0x00000000, 4, true, 0x00055000},
    {"flags and bit 10 kept", 0x0000040F, 1, true, 0x0002540F},
    {"below the mask level", 0x00050000, 4, false, 0},
    {"at the mask level", 0x00040000, 4, true, 0x00055000},
    {"keypad at level 0", 0x00000000, 0, true, 0x00015000},
    {"ID set", PSW_ID, 0, false, 0},
    {"EP set", PSW_EP, 0, false, 0},
};

TEST_F(CpuSystem, RequestInterruptRules) {
    load("nop\n");
    for (const InterruptCase& c : kInterruptCases) {
        SCOPED_TRACE(c.name);
        cpu.PC = 0x07000123;
        cpu.sr[PSW] = c.psw;
        cpu.sr[ECR] = 0xFFFF0000;
        cpu.sr[EIPC] = cpu.sr[EIPSW] = 0x11111111;
        resetHardwareRegisters();
        vip.INTENB = vip.INTPND = 0;
        requestInterrupt(c.level);
        if (!c.accepted) {
            EXPECT_EQ(cpu.PC, 0x07000123u);
            EXPECT_EQ(cpu.sr[PSW], c.psw);
            EXPECT_EQ(cpu.sr[ECR], 0xFFFF0000u);
            EXPECT_EQ(cpu.sr[EIPC], 0x11111111u);
            // A request the processor does not take stands until it can.
            EXPECT_NE(requestedLevels(console) & 1u << c.level, 0u);
            continue;
        }
        EXPECT_EQ(cpu.PC, 0xFFFFFE00u + 16u * static_cast<uint32_t>(c.level));
        EXPECT_EQ(cpu.sr[EIPC], 0x07000123u);
        EXPECT_EQ(cpu.sr[EIPSW], c.psw);
        EXPECT_EQ(cpu.sr[ECR], 0xFFFF0000u | (0xFE00u + 16u * static_cast<uint32_t>(c.level)));
        EXPECT_EQ(cpu.sr[PSW], c.pswAfter);
    }
}

TEST_F(CpuSystem, OptionsSuppressTheirLevelsOnly) {
    load("nop\n");
    struct Case {
        bool* option;
        int level;
    } cases[] = {{&keyIntOff, 0}, {&timeIntOff, 1}, {&displayIntOff, 4}};
    for (const Case& c : cases) {
        for (int level : {0, 1, 4}) {
            keyIntOff = timeIntOff = displayIntOff = false;
            *c.option = true;
            cpu.PC = 0x07000000;
            cpu.sr[PSW] = 0;
            resetHardwareRegisters();
            vip.INTENB = vip.INTPND = 0;
            requestInterrupt(level);
            EXPECT_EQ(cpu.PC == 0x07000000u, level == c.level)
                << "option of level " << c.level << ", request " << level;
        }
    }
}

// A program that enables interrupts, counts in a loop and has handlers at the timer and
// video vectors; the handlers count, clear their source's request and return with RETI.
const char* kInterruptProgram = "start: ldsr r0, psw\n"
                                " movhi 0x0200, r0, r10\n"
                                " movhi 0x0006, r0, r11\n"
                                " movea 0xF800, r11, r11\n" // the video registers
                                " mov 3, r1\n"
                                " st.b r1, 0x18[r10]\n" // TLR = 3: the reload value
                                " st.b r0, 0x1C[r10]\n" // THR = 0
                                " mov 9, r1\n"
                                " st.b r1, 0x20[r10]\n" // TCR: count, interrupt at zero
                                "loop: add 1, r5\n"
                                " br loop\n"
                                ".org 0xFFFFFE10\n"
                                "timer: add 1, r20\n"
                                " mov 0x0D, r1\n"
                                " st.b r1, 0x20[r10]\n" // Z-Stat-Clr
                                " reti\n"
                                ".org 0xFFFFFE40\n"
                                "video: add 1, r21\n"
                                " ld.h 0[r11], r1\n"
                                " st.h r1, 4[r11]\n" // INTCLR what INTPND holds
                                " reti\n";

TEST_F(CpuSystem, TimerInterruptIsTakenBeforeTheNextFetchAndReturns) {
    load(kInterruptProgram);
    cpu.sr[PSW] = PSW_NP; // the program itself clears NP
    cpu.r[5] = cpu.r[20] = 0;
    ASSERT_TRUE(runUntil("loop", 16));
    // The TCR write started the count at 3: steps every 100 us, the third reaches zero.
    const uint64_t zero = timer.nextStep + 2 * kTimerCyclesSlow;
    while (cpu.r[20] == 0 && consoleClock.cycles < zero + 1000)
        stepInstructions(1);
    // Taken at the first boundary after the step, then the handler's first instruction.
    EXPECT_GE(consoleClock.cycles, zero + kExceptionEntryCycles);
    EXPECT_LE(consoleClock.cycles, zero + 3 + kExceptionEntryCycles + 1);
    EXPECT_EQ(cpu.PC, symbol("timer") + 2);
    EXPECT_EQ(cpu.r[20], 1u);
    EXPECT_TRUE(cpu.sr[EIPC] == symbol("loop") || cpu.sr[EIPC] == symbol("loop") + 2);
    EXPECT_EQ(cpu.sr[ECR] & 0xFFFF, 0xFE10u);
    EXPECT_EQ(cpu.sr[PSW], 0x00025000u);
    EXPECT_EQ(timer.TCR & 0x02, 0x02);
    stepInstructions(2); // the handler clears the zero status
    EXPECT_EQ(timer.TCR & 0x02, 0);
    stepInstructions(1); // reti
    EXPECT_TRUE(cpu.PC == symbol("loop") || cpu.PC == symbol("loop") + 2);
    EXPECT_EQ(cpu.sr[PSW], 0u);
    // The reload makes the timer periodic: zero every 4 steps of 100 us.
    const uint32_t before = cpu.r[20];
    runClocks(40 * kTimerCyclesSlow);
    EXPECT_EQ(cpu.r[20] - before, 10u);
}

TEST_F(CpuSystem, AFramesStartRaisesTheVideoInterrupt) {
    load(kInterruptProgram);
    cpu.r[21] = 0;
    ASSERT_TRUE(runUntil("loop", 16));
    timer.TCR = 0xE0; // timer off for this test
    vip.INTENB = 0x0008;
    stepInstructions(3);
    const uint32_t interrupted = cpu.PC;
    beginDisplayFrame();
    takeInterrupt();
    EXPECT_EQ(cpu.PC, symbol("video"));
    EXPECT_EQ(cpu.sr[EIPC], interrupted);
    EXPECT_EQ(vip.INTPND, 0x0018); // FRAMESTART and GAMESTART; only GAMESTART is enabled
    // A second frame inside the handler: its request waits until the handler is done.
    stepInstructions(1);
    beginDisplayFrame();
    stepInstructions(3); // the handler clears INTPND and returns
    EXPECT_EQ(cpu.r[21], 1u);
    EXPECT_EQ(cpu.PC, interrupted);
    EXPECT_EQ(vip.INTPND, 0);
    beginDisplayFrame();
    stepInstructions(1); // taken before the next fetch
    EXPECT_EQ(cpu.r[21], 2u);
}

// HALT stops the processor until an interrupt comes; the interrupt returns after HALT.
TEST_F(CpuSystem, HaltWaitsForAnInterrupt) {
    load("start: ldsr r0, psw\n"
         " movhi 0x0200, r0, r10\n"
         " mov 5, r1\n"
         " st.b r1, 0x18[r10]\n" // reload 5
         " st.b r0, 0x1C[r10]\n"
         " mov 9, r1\n"
         " st.b r1, 0x20[r10]\n" // count, interrupt at zero
         "wait: halt\n"
         "after: add 1, r6\n"
         " br after\n"
         ".org 0xFFFFFE10\n"
         "timer: add 1, r20\n"
         " mov 0x0D, r1\n"
         " st.b r1, 0x20[r10]\n"
         " reti\n");
    cpu.r[6] = cpu.r[20] = 0;
    ASSERT_TRUE(runUntil("wait", 16));
    const uint64_t zero = timer.nextStep + 4 * kTimerCyclesSlow; // the fifth step
    stepInstructions(1); // halt: from here the clock runs without instructions
    EXPECT_TRUE(console.halted);
    EXPECT_EQ(cpu.PC, symbol("after"));
    runClocks(zero - 1 - consoleClock.cycles);
    EXPECT_TRUE(console.halted);
    EXPECT_EQ(cpu.r[6], 0u);
    EXPECT_EQ(cpu.r[20], 0u);
    runClocks(200); // the timer's zero wakes it: the handler, then on after HALT
    EXPECT_FALSE(console.halted);
    EXPECT_EQ(cpu.r[20], 1u);
    EXPECT_EQ(cpu.sr[EIPC], symbol("after"));
    EXPECT_GT(cpu.r[6], 0u);

    // With no source to wake it, a halted processor lets whole frames pass, in a state too.
    load("start: halt\nafter: add 1, r6\n br after\n");
    cpu.r[6] = 0;
    stepInstructions(1);
    const std::vector<uint8_t> state = core.saveState();
    runClocks(2 * kCyclesPerFrame);
    EXPECT_EQ(cpu.r[6], 0u);
    EXPECT_EQ(cpu.PC, symbol("after"));
    console.halted = false;
    std::string error;
    ASSERT_TRUE(core.loadState(state, error)) << error;
    EXPECT_TRUE(console.halted);
}

struct FloatCase {
    const char* code;
    uint32_t r1, r2;
    uint32_t expected; // r2 after
    const char* flags; // Z, S, OV and CY after; before, OV and CY are set
    uint32_t status;   // floating-point status bits the instruction sets in PSW
};

constexpr uint32_t kOne = 0x3F800000, kTwo = 0x40000000, kThree = 0x40400000;

// Z and S follow the result and CY copies S, so BL and BNL order numbers as BLT and BGE do;
// CVT.SW and TRNC.SW keep CY. XB, XH, REV and MPYHW change no flag.
const FloatCase kFloatCases[] = {
    {"cmpf.s r1, r2", kTwo, kOne, kOne, "S CY", 0},
    {"cmpf.s r1, r2", kOne, kTwo, kTwo, "", 0},
    {"cmpf.s r1, r2", kOne, kOne, kOne, "Z", 0},
    {"cmpf.s r1, r2", 0x80000000, 0, 0, "Z", 0},                  // -0 equals +0
    {"cmpf.s r1, r2", 0xFF7FFFFF, 0x7F7FFFFF, 0x7F7FFFFF, "", 0}, // no overflow in a compare
    {"addf.s r1, r2", 0x30800000, kOne, kOne, "", PSW_FPR},       // 1 + 2^-30 rounds down to 1
    {"addf.s r1, r2", 0x33C00000, kOne, 0x3F800001, "", PSW_FPR}, // 1 + 1.5 x 2^-24 rounds up
    {"addf.s r1, r2", kTwo, kOne, kThree, "", 0},
    {"addf.s r1, r2", 0xBF800000, kOne, 0, "Z", 0},
    {"subf.s r1, r2", kThree, kOne, 0xC0000000, "S CY", 0},
    {"subf.s r1, r2", 0x3FC00000, 0x3FC00000, 0, "Z", 0},
    {"mulf.s r1, r2", 0xC0000000, kThree, 0xC0C00000, "S CY", 0},
    {"mulf.s r1, r2", 0x3F800001, 0x3F800001, 0x3F800002, "", PSW_FPR},   // (1 + 2^-23)^2
    {"mulf.s r1, r2", 0x0D800000, 0x0D800000, 0, "Z", PSW_FUD | PSW_FPR}, // 2^-200: zero
    {"mulf.s r1, r2", 0x3F000000, 0x00800000, 0, "Z", PSW_FUD | PSW_FPR}, // below the least normal
    {"mulf.s r1, r2", 0, 0x7F7FFFFF, 0, "Z", 0},
    {"divf.s r1, r2", kTwo, kOne, 0x3F000000, "", 0},
    {"divf.s r1, r2", kThree, kOne, 0x3EAAAAAB, "", PSW_FPR},
    {"divf.s r1, r2", kTwo, 0xBF800000, 0xBF000000, "S CY", 0},
    {"divf.s r1, r2", kOne, 0, 0, "Z", 0},
    {"cvt.ws r1, r2", 0xFFFFFFFF, 0, 0xBF800000, "S CY", 0},
    {"cvt.ws r1, r2", 0x01000001, 0, 0x4B800000, "", PSW_FPR}, // 16777216.0, inexact
    {"cvt.ws r1, r2", 0x01000003, 0, 0x4B800002, "", PSW_FPR}, // ties to even: 16777220.0
    {"cvt.ws r1, r2", 0, 0, 0, "Z", 0},
    {"cvt.ws r1, r2", 0x80000000, 0, 0xCF000000, "S CY", 0},
    // CVT.SW rounds to nearest, ties to even.
    {"cvt.sw r1, r2", 0x3FE00000, 0, 2, "CY", PSW_FPR},            // 1.75
    {"cvt.sw r1, r2", 0xBFE00000, 0, 0xFFFFFFFE, "S CY", PSW_FPR}, // -1.75
    {"cvt.sw r1, r2", 0xBFA00000, 0, 0xFFFFFFFF, "S CY", PSW_FPR}, // -1.25
    {"cvt.sw r1, r2", 0x3FC00000, 0, 2, "CY", PSW_FPR},            // 1.5
    {"cvt.sw r1, r2", 0x40200000, 0, 2, "CY", PSW_FPR},            // 2.5
    {"cvt.sw r1, r2", 0xBF333333, 0, 0xFFFFFFFF, "S CY", PSW_FPR}, // -0.7
    {"cvt.sw r1, r2", 0x3ECCCCCD, 7, 0, "Z CY", PSW_FPR},          // 0.4
    {"cvt.sw r1, r2", kThree, 0, 3, "CY", 0},
    {"cvt.sw r1, r2", 0x80000000, 7, 0, "Z CY", 0},          // -0
    {"cvt.sw r1, r2", 0x4EFFFFFF, 0, 0x7FFFFF80, "CY", 0},   // the largest below 2^31
    {"cvt.sw r1, r2", 0xCF000000, 0, 0x80000000, "S CY", 0}, // -2^31
    // TRNC.SW rounds toward zero.
    {"trnc.sw r1, r2", 0x3FE00000, 0, 1, "CY", PSW_FPR},            // 1.75
    {"trnc.sw r1, r2", 0xBFE00000, 0, 0xFFFFFFFF, "S CY", PSW_FPR}, // -1.75
    {"trnc.sw r1, r2", 0xBF333333, 7, 0, "Z CY", PSW_FPR},          // -0.7
    {"trnc.sw r1, r2", 0xCF000000, 0, 0x80000000, "S CY", 0},
    {"xb r2", 0, 0x12345678, 0x12347856, "OV CY", 0},
    {"xh r2", 0, 0x12345678, 0x56781234, "OV CY", 0},
    {"rev r1, r2", 0x12345678, 0, 0x1E6A2C48, "OV CY", 0},
    {"rev r1, r2", 1, 0, 0x80000000, "OV CY", 0},
    // MPYHW: reg2 times the low 17 bits of reg1, signed; the low word of the product.
    {"mpyhw r1, r2", 0x0001FFFF, 5, 0xFFFFFFFB, "OV CY", 0},       // -1 x 5
    {"mpyhw r1, r2", 0xFFFF0003, 2, 0xFFFE0006, "OV CY", 0},       // -65533 x 2
    {"mpyhw r1, r2", 0x0000FFFF, 0x10001, 0xFFFFFFFF, "OV CY", 0}, // 65535 x 65537
    {"mpyhw r1, r2", 0x00010000, 0x00010000, 0, "OV CY", 0},       // -65536 x 65536
};

TEST_F(CpuSystem, FloatingPointResultsAndFlags) {
    for (const FloatCase& c : kFloatCases) {
        SCOPED_TRACE(::testing::Message()
                     << c.code << " r1=" << std::hex << c.r1 << " r2=" << c.r2);
        // FRO is set before: the status bits are sticky, nothing here clears them.
        runSnippet(c.code, c.r1, c.r2, PSW_OV | PSW_CY | PSW_FRO);
        EXPECT_EQ(cpu.r[2], c.expected);
        EXPECT_EQ(flags(), flagsFrom(c.flags));
        EXPECT_EQ(cpu.sr[PSW] & ~kFlagBits, PSW_FRO | c.status);
    }
}

} // namespace
