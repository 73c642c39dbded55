// Decoding: the opcode table, the branch group, PC steps of every format and the
// instructions that do nothing but step.
#include <cstring>

#include "cpu_harness.h"

using namespace cpu_test;

namespace {

class CpuDecode : public CpuTest {};

TEST(CpuTables, OpcodeTableEntries) {
    const char* names[kOpcodeCount] = {
        "mov",   "add",   "sub",  "cmp",   "shl",  "shr",  "jmp",  "sar",   "mul",  "div",
        "mulu",  "divu",  "or",   "and",   "xor",  "not",  "mov",  "add",   "setf", "cmp",
        "shl",   "shr",   "ei",   "sar",   "trap", "reti", "halt", "err",   "ldsr", "stsr",
        "di",    "BSTR",  "err",  "err",   "err",  "err",  "err",  "err",   "err",  "err",
        "movea", "addi",  "jr",   "jal",   "ori",  "andi", "xori", "movhi", "ld.b", "ld.h",
        "err",   "ld.w",  "st.b", "st.h",  "err",  "st.w", "in.b", "in.h",  "caxi", "in.w",
        "out.b", "out.h", "FPP ", "out.w", "bv",   "bl",   "be",   "bnh",   "bn",   "br",
        "blt",   "ble",   "bnv",  "bnl",   "bne",  "bh",   "bp",   "nop",   "bge",  "bgt"};
    for (int i = 0; i < kOpcodeCount; ++i) {
        EXPECT_EQ(opcodeTable[i].opcode, i);
        EXPECT_STREQ(opcodeTable[i].mnemonic, names[i]) << i;
        uint16_t expectedFormat;
        if (i < 0x10)
            expectedFormat = 1;
        else if (i == 0x19 || i == 0x1A)
            expectedFormat = 512;
        else if (i == 0x1B || (i >= 0x20 && i <= 0x27) || i == 0x32 || i == 0x36)
            expectedFormat = 0;
        else if (i == 0x1F)
            expectedFormat = 256;
        else if (i < 0x20)
            expectedFormat = 2;
        else if (i == 0x2A || i == 0x2B)
            expectedFormat = 8;
        else if (i < 0x30)
            expectedFormat = 16;
        else if (i == 0x3E)
            expectedFormat = 128;
        else if (i >= 0x40)
            expectedFormat = 4;
        else if (i == 0x34 || i == 0x35 || i == 0x37 || i == 0x3C || i == 0x3D || i == 0x3F)
            expectedFormat = 64;
        else
            expectedFormat = 32;
        EXPECT_EQ(opcodeTable[i].format, expectedFormat) << i;
    }
    // Shared handlers: IN.W is LD.W, the outputs are the stores.
    EXPECT_EQ(instructionHandlers[0x3B], instructionHandlers[0x33]);
    EXPECT_EQ(instructionHandlers[0x3C], instructionHandlers[0x34]);
    EXPECT_EQ(instructionHandlers[0x3D], instructionHandlers[0x35]);
    EXPECT_EQ(instructionHandlers[0x3F], instructionHandlers[0x37]);
    // The opcodes without an instruction share the illegal-opcode handler, and nothing else
    // does.
    for (int i = 0; i < kOpcodeCount; ++i)
        EXPECT_EQ(instructionHandlers[i] == instructionHandlers[0x1B],
                  std::strcmp(opcodeTable[i].mnemonic, "err") == 0)
            << i;
    EXPECT_EQ(fpHandlers[1], instructionHandlers[0x1B]);
    EXPECT_EQ(bitStringHandlers[4], instructionHandlers[0x1B]);
}

TEST(CpuTables, SubOpcodeNames) {
    const std::pair<int, const char*> fp[] = {
        {0, "cmpf.s"}, {2, "cvt.ws"}, {3, "cvt.sw"}, {4, "addf.s"}, {5, "subf.s"},   {6, "mulf.s"},
        {7, "divf.s"}, {8, "xb"},     {9, "xh"},     {10, "rev"},   {11, "trnc.sw"}, {12, "mpyhw"}};
    for (size_t i = 0; i < 12; ++i) {
        EXPECT_EQ(fpNames[i].subOpcode, fp[i].first);
        EXPECT_STREQ(fpNames[i].mnemonic, fp[i].second);
    }
    const std::pair<int, const char*> bs[] = {{0, "SCH0BSU"},  {1, "SCH0BSD"},  {2, "SCH1BSU"},
                                              {3, "SCH1BSD"},  {8, "ORBSU"},    {9, "ANDBSU"},
                                              {10, "XORBSU"},  {11, "MOVBSU"},  {12, "ORNBSU"},
                                              {13, "ANDNBSU"}, {14, "XORNBSU"}, {15, "NOTBSU"}};
    for (size_t i = 0; i < 12; ++i) {
        EXPECT_EQ(bitStringNames[i].subOpcode, bs[i].first);
        EXPECT_STREQ(bitStringNames[i].mnemonic, bs[i].second);
    }
}

TEST(CpuTables, BranchGroupUsesSevenBits) {
    EXPECT_EQ(opcodeIndex(0x8A04), 0x45u); // "br", not opcode 0x22
    EXPECT_EQ(opcodeIndex(0x8000), 0x40u);
    EXPECT_EQ(opcodeIndex(0x9FFE), 0x4Fu);
    EXPECT_EQ(opcodeIndex(0xA000), 0x28u); // movea: bits 13-15 are 101
    EXPECT_EQ(opcodeIndex(0x7C00), 0x1Fu);
}

// The whole visible state except PC, to show that an instruction changed nothing else.
struct Snapshot {
    uint32_t r[32];
    uint32_t sr[32];
    uint8_t ram[64];
    explicit Snapshot(const Console& console) {
        std::memcpy(r, console.cpu.r, sizeof r);
        std::memcpy(sr, console.cpu.sr, sizeof sr);
        std::memcpy(ram, console.workRam, sizeof ram);
    }
    bool operator==(const Snapshot& o) const {
        return !std::memcmp(r, o.r, sizeof r) && !std::memcmp(sr, o.sr, sizeof sr) &&
               !std::memcmp(ram, o.ram, sizeof ram);
    }
};

TEST_F(CpuDecode, InstructionsThatOnlyStep) {
    const std::pair<const char*, uint32_t> cases[] = {
        {"halt", 2},
        {".half 0x9A1E", 2}, // nop with a displacement still never branches
        {"nop", 2},
    };
    for (const auto& [code, step] : cases) {
        load(std::string("start: ") + code + "\n");
        for (int i = 1; i < 32; ++i)
            cpu.r[i] = 0x01010101u * static_cast<uint32_t>(i);
        cpu.sr[PSW] = 0x5;
        Snapshot before(console);
        executeBatch(1);
        EXPECT_EQ(cpu.PC, 0x07000000u + step) << code;
        EXPECT_TRUE(Snapshot(console) == before) << code;
    }
}

TEST_F(CpuDecode, PcStepOfEveryFormat) {
    const std::pair<const char*, uint32_t> cases[] = {
        {"mov r1, r2", 2},        // 1
        {"add 1, r2", 2},         // 2
        {"bne 0x07000010", 0x10}, // 4, taken (Z clear)
        {"be 0x07000010", 2},     // 4, not taken
        {"jr 0x07000100", 0x100}, // 8
        {"movea 1, r0, r2", 4},   // 16
        {"ld.w 0[r10], r2", 4},   // 32
        {"st.w r2, 0[r10]", 4},   // 64
        {"addf.s r1, r2", 4},     // 128
        {"sch1bsd", 2},           // 256
        {"halt", 2},              // 512
    };
    for (const auto& [code, step] : cases) {
        load(std::string("start: ") + code + "\n");
        cpu.r[10] = 0x05000000;
        executeBatch(1);
        EXPECT_EQ(cpu.PC, 0x07000000u + step) << code;
    }
}

TEST_F(CpuDecode, ResetVectorAndMirroredFetch) {
    // LoadImage resets the machine; execution starts at 0xFFFFFFF0, which reads the image
    // at size - 16, where the stub jumps to the entry label.
    load("main: movea 42, r0, r9\nend: br end\n", "main");
    EXPECT_EQ(cpu.PC, 0xFFFFFFF0u);
    EXPECT_EQ(cpu.sr[PSW], 0x00008000u);
    ASSERT_TRUE(runUntil("end", 8));
    EXPECT_EQ(cpu.r[9], 42u);

    // Code runs from work RAM as well (and from its mirrors).
    load("start: jmp [r10]\n");
    const uint16_t code[] = {0xA120, 0x0007, 0x8A00}; // movea 7, r0, r9 ; br .
    for (int i = 0; i < 3; ++i)
        store16(console.workRam + 0x100 + 2 * i, code[i]);
    cpu.r[10] = 0x05010100; // a mirror of 0x05000100
    executeBatch(3);
    EXPECT_EQ(cpu.r[9], 7u);
    EXPECT_EQ(cpu.PC, 0x05010104u);
}

TEST_F(CpuDecode, BatchRunsExactlyItsCountWithTheTimerOff) {
    load("start: add 1, r5\n br start\n");
    cpu.r[5] = 0;
    const uint8_t tcr = hardware.TCR, tlr = hardware.TLR, thr = hardware.THR;
    ASSERT_EQ(tcr & 1, 0);
    executeBatch(8000);
    EXPECT_EQ(cpu.r[5], 4000u);
    executeBatch(0);
    executeBatch(-5);
    EXPECT_EQ(cpu.r[5], 4000u);
    EXPECT_EQ(hardware.TCR, tcr);
    EXPECT_EQ(hardware.TLR, tlr);
    EXPECT_EQ(hardware.THR, thr);
}

} // namespace
