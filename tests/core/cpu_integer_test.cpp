// Integer, shift, multiply/divide, branch, jump and memory instructions.
#include "cpu_harness.h"

using namespace cpu_test;

namespace {

class CpuInteger : public CpuTest {};

struct ResultCase {
    const char* code; // operates on r1 and r2
    uint32_t r1, r2;
    uint32_t psw;      // flags before
    uint32_t expected; // r2 after
    const char* flags; // flags after
};

// Arithmetic replaces all four flags; moves keep them; logic clears OV and keeps CY;
// shifts replace all four.
const ResultCase kResultCases[] = {
    {"add r1, r2", 1, 0xFFFFFFFF, 0, 0, "Z CY"},
    {"add r1, r2", 1, 0x7FFFFFFF, 0, 0x80000000, "S OV"},
    {"add r1, r2", 0x80000000, 0x80000000, 0, 0, "Z OV CY"},
    {"add r1, r2", 0xFFFFFFFF, 0xFFFFFFFF, 0, 0xFFFFFFFE, "S CY"},
    {"add r1, r2", 2, 3, kFlagBits, 5, ""},
    {"add -1, r2", 0, 0, 0, 0xFFFFFFFF, "S"},
    {"add -1, r2", 0, 1, 0, 0, "Z CY"},
    {"add 15, r2", 0, 0x7FFFFFF1, 0, 0x80000000, "S OV"},
    {"addi -32768, r1, r2", 0x80000000, 0, 0, 0x7FFF8000, "OV CY"},
    {"addi 0x7FFF, r1, r2", 0x7FFFFFFF, 0, 0, 0x80007FFE, "S OV"},
    {"sub r1, r2", 2, 1, 0, 0xFFFFFFFF, "S CY"},
    {"sub r1, r2", 1, 0x80000000, 0, 0x7FFFFFFF, "OV"},
    {"sub r1, r2", 5, 5, kFlagBits, 0, "Z"},
    {"sub r1, r2", 0xFFFFFFFF, 0x7FFFFFFF, 0, 0x80000000, "S OV CY"},
    {"cmp r1, r2", 2, 1, 0, 1, "S CY"},
    {"cmp r1, r2", 1, 0x80000000, 0, 0x80000000, "OV"},
    {"cmp r1, r2", 0x10, 0xFFFFFFF0, 0, 0xFFFFFFF0, "S"}, // unsigned view: r2 is higher
    {"cmp r1, r2", 7, 7, 0, 7, "Z"},
    {"cmp -1, r2", 0, 0xFFFFFFFF, 0, 0xFFFFFFFF, "Z"},
    {"cmp -1, r2", 0, 0, 0, 0, "CY"},
    {"cmp 15, r2", 0, 0x80000000, 0, 0x80000000, "OV"},
    {"mov r1, r2", 0x12345678, 0, kFlagBits, 0x12345678, "Z S OV CY"},
    {"mov -16, r2", 0, 0, PSW_CY, 0xFFFFFFF0, "CY"},
    {"mov 15, r2", 0, 0, 0, 15, ""},
    {"movea 0xFFFF, r0, r2", 0, 0, PSW_Z, 0xFFFFFFFF, "Z"},
    {"movea 0x7FFF, r1, r2", 0x10000, 0, 0, 0x17FFF, ""},
    {"movhi 0xFFFF, r1, r2", 1, 0, 0, 0xFFFF0001, ""},
    {"or r1, r2", 0xF0, 0x0F, PSW_OV | PSW_CY, 0xFF, "CY"},
    {"or r1, r2", 0, 0, PSW_OV, 0, "Z"},
    {"and r1, r2", 0xFFFFFFFF, 0x80000000, PSW_OV | PSW_CY, 0x80000000, "S CY"},
    {"and r1, r2", 0x0F, 0xF0, 0, 0, "Z"},
    {"xor r1, r2", 0x5555, 0x5555, PSW_OV | PSW_CY, 0, "Z CY"},
    {"xor r1, r2", 0x80000000, 1, 0, 0x80000001, "S"},
    {"not r1, r2", 0, 7, PSW_OV | PSW_CY, 0xFFFFFFFF, "S CY"},
    {"not r1, r2", 0xFFFFFFFF, 7, 0, 0, "Z"},
    {"ori 0x8000, r0, r2", 0, 0, PSW_OV | PSW_CY, 0x8000, "CY"},
    {"ori 0, r1, r2", 0x80000000, 0, 0, 0x80000000, "S"},
    {"andi 0xFFFF, r1, r2", 0xFFFFFFFF, 0, PSW_S | PSW_OV, 0xFFFF, ""},
    {"andi 0, r1, r2", 0xFFFFFFFF, 0, PSW_CY, 0, "Z CY"},
    {"xori 0xFFFF, r1, r2", 0x8000FFFF, 0, 0, 0x80000000, "S"},
    {"shl r1, r2", 0, 5, PSW_OV | PSW_CY, 5, ""},
    {"shl r1, r2", 31, 1, 0, 0x80000000, "S"},
    {"shl r1, r2", 31, 3, 0, 0x80000000, "S CY"},
    {"shl r1, r2", 33, 0x80000000, 0, 0, "Z CY"}, // the count is r1 AND 31
    {"shl 31, r2", 0, 3, 0, 0x80000000, "S CY"},
    {"shl 0, r2", 0, 0, PSW_CY | PSW_OV, 0, "Z"},
    {"shr r1, r2", 1, 3, 0, 1, "CY"},
    {"shr r1, r2", 31, 0x80000000, PSW_OV, 1, ""},
    {"shr r1, r2", 0, 0x80000000, PSW_CY, 0x80000000, "S"},
    {"shr 31, r2", 0, 0x40000000, 0, 0, "Z CY"},
    {"shr 31, r2", 0, 0x80000000, 0, 1, ""},
    {"shr 1, r2", 0, 1, 0, 0, "Z CY"},
    {"sar 1, r2", 0, 0x80000003, 0, 0xC0000001, "S CY"},
    {"sar 2, r2", 0, 0x80000002, 0, 0xE0000000, "S CY"},
    {"sar 2, r2", 0, 4, PSW_CY, 1, ""},
    {"sar r1, r2", 31, 0x80000000, 0, 0xFFFFFFFF, "S"},
    {"sar r1, r2", 32, 0x80000001, PSW_CY | PSW_OV, 0x80000001, "S"},
    {"sar 31, r2", 0, 0x40000000, 0, 0, "Z CY"},
};

TEST_F(CpuInteger, ArithmeticLogicAndShiftFlags) {
    for (const ResultCase& c : kResultCases) {
        SCOPED_TRACE(::testing::Message()
                     << c.code << " r1=" << std::hex << c.r1 << " r2=" << c.r2);
        runSnippet(c.code, c.r1, c.r2, c.psw);
        EXPECT_EQ(cpu.r[2], c.expected);
        EXPECT_EQ(flags(), flagsFrom(c.flags));
    }
}

struct MulDivCase {
    const char* code;
    uint32_t r1, r2, r30;
    uint32_t expectedR2, expectedR30;
    const char* flags; // before: OV and CY set
};

const MulDivCase kMulDivCases[] = {
    {"mul r1, r2", 0xFFFFFFFF, 1, 0, 0xFFFFFFFF, 0xFFFFFFFF, "S CY"},
    {"mul r1, r2", 0x10000, 0x10000, 0, 0, 1, "Z OV CY"},
    {"mul r1, r30", 0x10000, 9, 0x10000, 9, 0, "Z CY"}, // the low word wins, no OV
    {"mul r1, r2", 0xFFFFFFFE, 3, 0, 0xFFFFFFFA, 0xFFFFFFFF, "S CY"},
    {"mul r1, r2", 0x40000000, 2, 0, 0x80000000, 0, "S CY"},
    {"mul r1, r2", 0x80000000, 0x80000000, 0, 0, 0x40000000, "Z OV CY"},
    {"mulu r1, r2", 0xFFFFFFFF, 2, 0, 0xFFFFFFFE, 1, "S OV CY"},
    {"mulu r1, r2", 0xFFFF, 0x10000, 0, 0xFFFF0000, 0, "S CY"},
    {"mulu r1, r30", 0xFFFFFFFF, 9, 2, 9, 0xFFFFFFFE, "S CY"},
    {"div r1, r2", 2, static_cast<uint32_t>(-7), 0, static_cast<uint32_t>(-3),
     static_cast<uint32_t>(-1), "S CY"},
    {"div r1, r2", static_cast<uint32_t>(-2), 7, 0, static_cast<uint32_t>(-3), 1, "S CY"},
    {"div r1, r2", 0xFFFFFFFF, 0x80000000, 5, 0x80000000, 0, "S OV CY"},
    {"div r1, r2", 3, 2, 5, 0, 2, "Z CY"},
    {"div r1, r30", 2, 9, 7, 9, 3, "CY"}, // the quotient wins
    {"div r30, r2", 0, 7, 2, 3, 1, "CY"},
    {"divu r1, r2", 2, 0xFFFFFFFF, 0, 0x7FFFFFFF, 1, "CY"},
    {"divu r1, r2", 0xFFFFFFFF, 0x80000000, 0, 0, 0x80000000, "Z CY"},
    {"divu r1, r2", 1, 0x80000000, 0, 0x80000000, 0, "S CY"},
};

TEST_F(CpuInteger, MultiplyAndDivideWithR30) {
    for (const MulDivCase& c : kMulDivCases) {
        SCOPED_TRACE(::testing::Message()
                     << c.code << " r1=" << std::hex << c.r1 << " r2=" << c.r2 << " r30=" << c.r30);
        load(std::string(c.code) + "\nend: br end\n");
        cpu.r[1] = c.r1;
        cpu.r[2] = c.r2;
        cpu.r[30] = c.r30;
        cpu.sr[PSW] = PSW_OV | PSW_CY;
        ASSERT_TRUE(runUntil("end", 4));
        EXPECT_EQ(cpu.r[2], c.expectedR2);
        EXPECT_EQ(cpu.r[30], c.expectedR30);
        EXPECT_EQ(flags(), flagsFrom(c.flags));
    }
}

// The taking rule of each condition code, written out from the branch table.
bool branchTaken(int cond, bool z, bool s, bool ov, bool cy) {
    switch (cond) {
    case 0x0: return ov;
    case 0x1: return cy;
    case 0x2: return z;
    case 0x3: return cy || z;
    case 0x4: return s;
    case 0x5: return true;
    case 0x6: return s != ov;
    case 0x7: return (s != ov) || z;
    case 0x8: return !ov;
    case 0x9: return !cy;
    case 0xA: return !z;
    case 0xB: return !cy && !z;
    case 0xC: return !s;
    case 0xD: return false;
    case 0xE: return s == ov;
    default: return !(s != ov) && !z;
    }
}

TEST_F(CpuInteger, EveryBranchConditionOverEveryFlagCombination) {
    const char* names[] = {"bv",  "bl",  "be",  "bnh", "bn", "br",  "blt", "ble",
                           "bnv", "bnl", "bne", "bh",  "bp", "nop", "bge", "bgt"};
    for (int cond = 0; cond < 16; ++cond) {
        std::string op = names[cond];
        load("back: br back\n.space 0x7E\nstart: " + op + (cond == 0xD ? "" : " back") + "\n");
        const uint32_t start = symbol("start");
        for (uint32_t f = 0; f < 16; ++f) {
            cpu.PC = start;
            cpu.sr[PSW] = f;
            stepInstructions(1);
            const bool taken = branchTaken(cond, f & PSW_Z, f & PSW_S, f & PSW_OV, f & PSW_CY);
            EXPECT_EQ(cpu.PC, taken ? symbol("back") : start + 2) << op << " flags " << f;
            EXPECT_EQ(cpu.sr[PSW], f) << op;
        }
    }
}

TEST_F(CpuInteger, SetfStoresEveryConditionOverEveryFlagCombination) {
    for (int cond = 0; cond < 16; ++cond) {
        load("start: setf " + std::to_string(cond) + ", r7\n");
        for (uint32_t f = 0; f < 16; ++f) {
            cpu.PC = 0x07000000;
            cpu.r[7] = 0xDEAD;
            cpu.sr[PSW] = f;
            stepInstructions(1);
            const bool holds = branchTaken(cond, f & PSW_Z, f & PSW_S, f & PSW_OV, f & PSW_CY);
            EXPECT_EQ(cpu.r[7], holds ? 1u : 0u) << "condition " << cond << " flags " << f;
            EXPECT_EQ(cpu.sr[PSW], f) << cond;
            EXPECT_EQ(cpu.PC, 0x07000002u);
        }
    }
    // What compiled C makes of "flag = a < b": a compare, then SETF of the condition.
    load("start: cmp r2, r1\n setf lt, r3\n cmp r1, r2\n setf lt, r4\n setf nz, r5\n"
         "end: br end\n");
    cpu.r[1] = static_cast<uint32_t>(-5);
    cpu.r[2] = 3;
    ASSERT_TRUE(runUntil("end", 8));
    EXPECT_EQ(cpu.r[3], 1u);
    EXPECT_EQ(cpu.r[4], 0u);
    EXPECT_EQ(cpu.r[5], 1u);
}

// CAXI disp16[reg1], reg2: the word at the address is compared with reg2 as CMP does; equal,
// r30 is stored there, otherwise the word stays. reg2 receives the word either way.
TEST_F(CpuInteger, CaxiComparesAndExchanges) {
    struct Case {
        uint32_t memory, r2, r30;
        uint32_t memoryAfter, r2After;
        const char* flags;
    } cases[] = {
        {5, 5, 9, 9, 5, "Z"},
        {7, 5, 9, 7, 7, "S CY"},                             // 5 - 7
        {1, 0x80000000, 9, 1, 1, "OV"},                      // 0x80000000 - 1
        {0xFFFFFFF0, 0x10, 9, 0xFFFFFFF0, 0xFFFFFFF0, "CY"}, // unsigned borrow only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.memory << " " << c.r2);
        load("start: caxi 6[r10], r2\nend: br end\n"); // bits 0-1 of the address dropped
        cpu.r[10] = 0x05000100;
        cpu.r[2] = c.r2;
        cpu.r[30] = c.r30;
        cpu.sr[PSW] = PSW_Z | PSW_S | PSW_OV | PSW_CY;
        writeWord(0x05000104, c.memory);
        ASSERT_TRUE(runUntil("end", 2));
        EXPECT_EQ(readWord(0x05000104), c.memoryAfter);
        EXPECT_EQ(cpu.r[2], c.r2After);
        EXPECT_EQ(cpu.r[30], c.r30);
        EXPECT_EQ(flags(), flagsFrom(c.flags));
    }
}

TEST_F(CpuInteger, BranchesAfterUnsignedAndSignedCompares) {
    // r2 = 0xFFFFFFF0 is higher than r1 = 0x10 unsigned, lower signed.
    load("start: cmp r1, r2\n bl wrong\n bh unsigned_ok\nwrong: br wrong\n"
         "unsigned_ok: blt signed_ok\n br wrong\nsigned_ok: br signed_ok\n");
    cpu.r[1] = 0x10;
    cpu.r[2] = 0xFFFFFFF0;
    EXPECT_TRUE(runUntil("signed_ok", 10));
}

TEST_F(CpuInteger, BranchDisplacementsAndJumps) {
    // A br whose disp9 field is 0x1FE lands two bytes back.
    load("nop\nstart: .half 0x8BFE\n");
    cpu.PC = symbol("start");
    stepInstructions(1);
    EXPECT_EQ(cpu.PC, symbol("start") - 2);

    load(".org 0x07000100\nstart: jal target\n.org 0x07000110\ntarget: jmp [r5]\n"
         ".org 0x07000200\nback: jr start\n");
    cpu.PC = symbol("start");
    cpu.r[5] = 0x07000201; // bit 0 is dropped
    stepInstructions(1);
    EXPECT_EQ(cpu.r[31], 0x07000104u);
    EXPECT_EQ(cpu.PC, 0x07000110u);
    stepInstructions(1);
    EXPECT_EQ(cpu.PC, 0x07000200u);
    stepInstructions(1);
    EXPECT_EQ(cpu.PC, 0x07000100u);

    // A call and return through r31.
    load("start: movea 5, r0, r6\n jal twice\n br done\ntwice: add r6, r6\n jmp [r31]\ndone: br "
         "done\n");
    EXPECT_TRUE(runUntil("done", 10));
    EXPECT_EQ(cpu.r[6], 10u);
}

TEST_F(CpuInteger, LoadsExtendAndStoresTruncate) {
    load("start: movhi 0x0500, r0, r10\n"
         " movea 0x80, r0, r1\n"
         " st.b r1, 1[r10]\n"
         " ld.b 1[r10], r2\n"
         " in.b 1[r10], r3\n"
         " movw 0x12348001, r1\n"
         " st.h r1, 4[r10]\n"
         " ld.h 5[r10], r4\n" // odd address: the halfword at 4
         " in.h 4[r10], r5\n"
         " st.w r1, 8[r10]\n"
         " ld.w 10[r10], r6\n" // bits 0 and 1 cleared: the word at 8
         " movea 0x10, r10, r11\n"
         " st.w r1, -4[r11]\n"
         " in.w -4[r11], r7\n"
         " out.b r1, 0x20[r10]\n"
         " out.h r1, 0x24[r10]\n"
         " out.w r1, 0x28[r10]\n"
         " movw data, r12\n"
         " ld.w 0[r12], r8\n"
         " ld.w 0[r12], r0\n"
         "end: br end\n"
         ".align 4\n"
         "data: .word 0xCAFEF00D\n");
    ASSERT_TRUE(runUntil("end", 40));
    EXPECT_EQ(cpu.r[2], 0xFFFFFF80u);
    EXPECT_EQ(cpu.r[3], 0x00000080u);
    EXPECT_EQ(cpu.r[4], 0xFFFF8001u);
    EXPECT_EQ(cpu.r[5], 0x00008001u);
    EXPECT_EQ(cpu.r[6], 0x12348001u);
    EXPECT_EQ(cpu.r[7], 0x12348001u);
    EXPECT_EQ(cpu.r[8], 0xCAFEF00Du);
    EXPECT_EQ(cpu.r[0], 0u);
    const uint8_t* ram = console.workRam;
    EXPECT_EQ(ram[1], 0x80);
    EXPECT_EQ(ram[0], 0);
    EXPECT_EQ(ram[2], 0);
    EXPECT_EQ(load16(ram + 4), 0x8001);
    EXPECT_EQ(load16(ram + 6), 0);
    EXPECT_EQ(load32(ram + 12), 0x12348001u);
    EXPECT_EQ(ram[0x20], 0x01);
    EXPECT_EQ(ram[0x21], 0);
    EXPECT_EQ(load32(ram + 0x24), 0x8001u);
    EXPECT_EQ(load32(ram + 0x28), 0x12348001u);
}

TEST_F(CpuInteger, RegisterZeroStaysZero) {
    const char* writers[] = {"mov r1, r0",      "mov -1, r0",      "add r1, r0",
                             "movea 5, r1, r0", "movhi 1, r1, r0", "ld.w 0[r10], r0",
                             "mul r1, r0",      "stsr psw, r0",    "not r1, r0",
                             "cvt.ws r1, r0",   "in.b 0[r10], r0", "setf t, r0"};
    for (const char* w : writers) {
        load(std::string("start: ") + w + "\n add r0, r2\nend: br end\n");
        cpu.r[1] = 0x12345;
        cpu.r[2] = 0;
        cpu.r[10] = 0x07000000;
        cpu.sr[PSW] = 0x5;
        ASSERT_TRUE(runUntil("end", 4)) << w;
        EXPECT_EQ(cpu.r[0], 0u) << w;
        EXPECT_EQ(cpu.r[2], 0u) << w; // the next instruction reads zero too
    }
}

} // namespace
