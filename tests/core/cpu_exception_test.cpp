// Exceptions: TRAP, division by zero, illegal opcodes and the floating-point exceptions,
// each with its handler address, cause code and saved PC; exceptions inside a handler
// (duplexed) and inside the duplexed handler (fatal).
#include <cstring>

#include "cpu_harness.h"

using namespace cpu_test;

namespace {

class CpuException : public CpuTest {};

struct ExceptionCase {
    const char* code; // the instruction at "fault"
    uint32_t r1, r2;
    uint32_t handler;
    uint32_t cause;       // ECR bits 0-15
    uint32_t restoreStep; // EIPC - fault: 0 returns to the instruction itself
    uint32_t status;      // floating-point status bit set in PSW before it is saved
};

constexpr uint32_t kOne = 0x3F800000, kNaN = 0x7FC00000, kInfinity = 0x7F800000;
constexpr uint32_t kMax = 0x7F7FFFFF; // the largest single

const ExceptionCase kExceptionCases[] = {
    {"trap 0", 0, 0, 0xFFFFFFA0, 0xFFA0, 2, 0},
    {"trap 15", 0, 0, 0xFFFFFFA0, 0xFFAF, 2, 0},
    {"trap 16", 0, 0, 0xFFFFFFB0, 0xFFB0, 2, 0},
    {"trap 31", 0, 0, 0xFFFFFFB0, 0xFFBF, 2, 0},
    {"div r1, r2", 0, 7, 0xFFFFFF80, 0xFF80, 0, 0},
    {"divu r1, r2", 0, 7, 0xFFFFFF80, 0xFF80, 0, 0},
    // Opcodes and sub-opcodes without an instruction.
    {"err", 0, 0, 0xFFFFFF90, 0xFF90, 0, 0},             // 0x1B
    {".half 0xC841, 0", 0, 0, 0xFFFFFF90, 0xFF90, 0, 0}, // 0x32
    {".half 0xD841, 0", 0, 0, 0xFFFFFF90, 0xFF90, 0, 0}, // 0x36
    {"fpp 1, r1, r2", 0, 0, 0xFFFFFF90, 0xFF90, 0, 0},
    {"fpp 13, r1, r2", 0, 0, 0xFFFFFF90, 0xFF90, 0, 0},
    {"fpp 15, r1, r2", 0, 0, 0xFFFFFF90, 0xFF90, 0, 0},
    {"fpp 16, r1, r2", 0, 0, 0xFFFFFF90, 0xFF90, 0, 0},
    {"fpp 63, r1, r2", 0, 0, 0xFFFFFF90, 0xFF90, 0, 0},
    {"bstr 4", 0, 0, 0xFFFFFF90, 0xFF90, 0, 0},
    {"bstr 7", 0, 0, 0xFFFFFF90, 0xFF90, 0, 0},
    {"bstr 16", 0, 0, 0xFFFFFF90, 0xFF90, 0, 0},
    {"bstr 31", 0, 0, 0xFFFFFF90, 0xFF90, 0, 0},
    // Reserved operands: NaN, infinity, denormal numbers, in either operand.
    {"addf.s r1, r2", kNaN, kOne, 0xFFFFFF60, 0xFF60, 0, PSW_FRO},
    {"addf.s r1, r2", kOne, kInfinity, 0xFFFFFF60, 0xFF60, 0, PSW_FRO},
    {"subf.s r1, r2", 0x00000001, kOne, 0xFFFFFF60, 0xFF60, 0, PSW_FRO},
    {"cmpf.s r1, r2", kOne, kNaN, 0xFFFFFF60, 0xFF60, 0, PSW_FRO},
    {"divf.s r1, r2", 0, kNaN, 0xFFFFFF60, 0xFF60, 0, PSW_FRO},
    {"cvt.sw r1, r2", kNaN, 0, 0xFFFFFF60, 0xFF60, 0, PSW_FRO},
    {"trnc.sw r1, r2", 0xFF800000, 0, 0xFFFFFF60, 0xFF60, 0, PSW_FRO},
    // Overflow.
    {"mulf.s r1, r2", 0x40000000, kMax, 0xFFFFFF60, 0xFF64, 0, PSW_FOV},
    {"addf.s r1, r2", kMax, kMax, 0xFFFFFF60, 0xFF64, 0, PSW_FOV},
    {"divf.s r1, r2", 0x3F000000, kMax, 0xFFFFFF60, 0xFF64, 0, PSW_FOV},
    // Division by zero; zero by zero is an invalid operation.
    {"divf.s r1, r2", 0, kOne, 0xFFFFFF60, 0xFF68, 0, PSW_FZD},
    {"divf.s r1, r2", 0x80000000, 0xBF800000, 0xFFFFFF60, 0xFF68, 0, PSW_FZD},
    {"divf.s r1, r2", 0, 0x80000000, 0xFFFFFF60, 0xFF70, 0, PSW_FIV},
    // Conversions whose value does not fit a word.
    {"cvt.sw r1, r2", 0x4F32D05E, 0, 0xFFFFFF60, 0xFF70, 0, PSW_FIV},  // 3.0e9
    {"cvt.sw r1, r2", 0x4F000000, 0, 0xFFFFFF60, 0xFF70, 0, PSW_FIV},  // 2^31
    {"trnc.sw r1, r2", 0xCF32D05E, 0, 0xFFFFFF60, 0xFF70, 0, PSW_FIV}, // -3.0e9
};

TEST_F(CpuException, VectorsCausesAndSavedState) {
    // Interrupt level 3 and AE set, Z and OV in PSW; the compare before the fault leaves S
    // and CY as the live flags, which EIPSW must hold.
    constexpr uint32_t kPswBefore = 0x00030000 | PSW_AE | PSW_Z | PSW_OV;
    for (const ExceptionCase& c : kExceptionCases) {
        SCOPED_TRACE(::testing::Message()
                     << c.code << " r1=" << std::hex << c.r1 << " r2=" << c.r2);
        load(std::string("start: cmp r4, r5\nfault: ") + c.code + "\n");
        cpu.r[1] = c.r1;
        cpu.r[2] = c.r2;
        cpu.r[4] = 1;
        cpu.r[5] = 0;
        cpu.r[30] = 0x3030;
        cpu.sr[PSW] = kPswBefore;
        cpu.sr[ECR] = 0xABCD0000;
        cpu.sr[FEPC] = cpu.sr[FEPSW] = 0x11111111;
        stepInstructions(2);
        const uint32_t saved = (kPswBefore & ~kFlagBits) | PSW_S | PSW_CY | c.status;
        EXPECT_EQ(cpu.PC, c.handler);
        EXPECT_EQ(cpu.sr[EIPC], symbol("fault") + c.restoreStep);
        EXPECT_EQ(cpu.sr[EIPSW], saved);
        EXPECT_EQ(cpu.sr[PSW], (saved & ~PSW_AE) | PSW_EP | PSW_ID);
        EXPECT_EQ(cpu.sr[ECR], 0xABCD0000 | c.cause);
        EXPECT_EQ(cpu.sr[FEPC], 0x11111111u);
        EXPECT_EQ(cpu.sr[FEPSW], 0x11111111u);
        // The faulting instruction wrote nothing.
        EXPECT_EQ(cpu.r[2], c.r2);
        EXPECT_EQ(cpu.r[30], 0x3030u);
    }
}

// Handlers return with RETI: past the trap, and back to the division, which the handler
// has made possible.
TEST_F(CpuException, HandlersReturnToTheSavedPc) {
    load(R"(
start:  trap 5
        movea 1, r0, r11
        div r1, r2
        add 1, r12
end:    br end
        .org 0xFFFFFF80
        mov 2, r1
        reti
        .org 0xFFFFFFA0
        stsr ecr, r10
        stsr eipc, r13
        reti
)");
    cpu.r[1] = 0;
    cpu.r[2] = 7;
    cpu.r[10] = cpu.r[11] = cpu.r[12] = 0;
    ASSERT_TRUE(runUntil("end", 20));
    EXPECT_EQ(cpu.r[10], 0xFFA5u);
    EXPECT_EQ(cpu.r[13], symbol("start") + 2);
    EXPECT_EQ(cpu.r[11], 1u);
    EXPECT_EQ(cpu.r[2], 3u); // 7 / 2, once r1 was 2
    EXPECT_EQ(cpu.r[30], 1u);
    EXPECT_EQ(cpu.r[12], 1u);
    EXPECT_EQ(cpu.sr[PSW] & (PSW_EP | PSW_NP | PSW_ID), 0u);
}

// An exception while EP is set goes to 0xFFFFFFD0 with FEPC, FEPSW and ECR bits 16-31, EIPC
// and EIPSW untouched. RETI with NP set returns from FEPC and FEPSW, and the first
// handler's RETI then from EIPC and EIPSW.
TEST_F(CpuException, ExceptionInAHandlerIsDuplexed) {
    load(R"(
start:  trap 1
        movea 1, r0, r11
end:    br end
        .org 0xFFFFFFA0
        stsr psw, r20
fault:  div r0, r2
        stsr psw, r21
        reti
        .org 0xFFFFFFD0
        stsr ecr, r22
        stsr fepc, r23
        stsr fepsw, r24
        stsr psw, r25
        movea 2, r23, r26   ; on past the division
        ldsr r26, fepc
        reti
)");
    cpu.r[11] = 0;
    ASSERT_TRUE(runUntil("end", 30));
    EXPECT_EQ(cpu.r[20], PSW_EP | PSW_ID);
    EXPECT_EQ(cpu.r[22], 0xFF80FFA1u); // the division's code above the trap's
    EXPECT_EQ(cpu.r[23], symbol("fault"));
    EXPECT_EQ(cpu.r[24], PSW_EP | PSW_ID);
    EXPECT_EQ(cpu.r[25], PSW_NP | PSW_EP | PSW_ID);
    EXPECT_EQ(cpu.r[21], PSW_EP | PSW_ID);
    EXPECT_EQ(cpu.sr[EIPC], symbol("start") + 2);
    EXPECT_EQ(cpu.r[11], 1u);
    EXPECT_EQ(cpu.sr[PSW], 0u);
}

// An exception while NP is set is fatal: the code (upper half all ones), PSW and the PC it
// would have saved go to the words at 0, 4 and 8, and the processor stops: it runs no
// instruction again (the trap would write the words once more), and no interrupt wakes it.
TEST_F(CpuException, ExceptionWhileNpIsSetStopsTheProcessor) {
    load("start: trap 3\n");
    constexpr uint32_t kPsw = PSW_NP | PSW_EP | PSW_ID | PSW_CY;
    cpu.sr[PSW] = kPsw;
    const ProcessorState before = cpu;
    stepInstructions(1);
    EXPECT_EQ(readWord(0x00000000), 0xFFFFFFA3u);
    EXPECT_EQ(readWord(0x00000004), kPsw);
    EXPECT_EQ(readWord(0x00000008), symbol("start") + 2);
    writeWord(0x00000000, 0);
    requestInterrupt(1);
    stepInstructions(10);
    EXPECT_EQ(readWord(0x00000000), 0u);
    EXPECT_EQ(cpu.PC, symbol("start"));
    EXPECT_EQ(std::memcmp(cpu.sr, before.sr, sizeof cpu.sr), 0);
    EXPECT_EQ(std::memcmp(cpu.r, before.r, sizeof cpu.r), 0);
}

} // namespace
