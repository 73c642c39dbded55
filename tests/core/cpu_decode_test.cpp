// Decoding: the opcode table, the branch group, PC steps of every format and the
// instructions that do nothing but step.
#include <cstring>

#include "cpu_harness.h"

using namespace cpu_test;

namespace {

class CpuDecode : public CpuTest {};

// Operands the assembler reads for each syntax of the instruction table.
std::string operandsFor(const isa::Instruction& i) {
    using S = isa::Syntax;
    switch (i.syntax) {
    case S::REG_REG: return "r1, r2";
    case S::REG2: return "r2";
    case S::REG_OR_IMM:
    case S::REG_OR_SHIFT: return i.format == kFormatRegReg ? "r1, r2" : "3, r2";
    case S::JMP: return "[r1]";
    case S::SETF: return "z, r2";
    case S::TRAP: return "3";
    case S::LDSR: return "r2, psw";
    case S::STSR: return "psw, r2";
    case S::BSTR_RAW: return "11";
    case S::IMM16: return "1, r1, r2";
    case S::JUMP26:
    case S::BRANCH: return std::strcmp(i.mnemonic, "nop") == 0 ? "" : "start";
    case S::LOAD: return "0[r1], r2";
    case S::STORE: return "r2, 0[r1]";
    case S::FPP_RAW: return "4, r1, r2";
    default: return "";
    }
}

// Every instruction of the table, written as the assembler reads it, decodes to its own
// index, and its handler is the illegal-opcode handler exactly when it has no mnemonic.
TEST(CpuTables, AssemblerAndDecoderAgreeOnEveryInstruction) {
    for (const isa::Instruction& i : isa::kInstructions) {
        SCOPED_TRACE(i.index);
        EXPECT_EQ(instructionHandlers[i.index] == instructionHandlers[0x1B], i.mnemonic == nullptr);
        if (!i.mnemonic) continue;
        const std::string line = std::string("start: ") + i.mnemonic + " " + operandsFor(i) + "\n";
        const v810::AssemblyResult program = v810::assemble(line, {});
        ASSERT_TRUE(program.ok()) << line << program.errorText();
        const uint32_t hw1 = load16(program.bytes.data());
        EXPECT_EQ(opcodeIndex(hw1), i.index) << line;
        EXPECT_EQ(program.bytes.size() >= instructionBytes(i.format), true) << line;
    }
    const struct {
        const std::array<isa::SubInstruction, 16>& table;
        const std::array<InstructionHandler, 16>& handlers;
        bool floating;
    } groups[] = {{isa::kFloatInstructions, fpHandlers, true},
                  {isa::kBitStringInstructions, bitStringHandlers, false}};
    for (const auto& g : groups)
        for (uint32_t sub = 0; sub < 16; ++sub) {
            const isa::SubInstruction& s = g.table[sub];
            SCOPED_TRACE(sub);
            EXPECT_EQ(g.handlers[sub] == instructionHandlers[0x1B], s.mnemonic == nullptr);
            if (!s.mnemonic) continue;
            const std::string line = std::string("start: ") + s.mnemonic + " " +
                                     (s.syntax == isa::Syntax::REG2   ? "r2"
                                      : s.syntax == isa::Syntax::BARE ? ""
                                                                      : "r1, r2") +
                                     "\n";
            const v810::AssemblyResult program = v810::assemble(line, {});
            ASSERT_TRUE(program.ok()) << line << program.errorText();
            // The bit strings are one halfword long, the floating-point group two.
            const uint32_t word = program.bytes.size() >= 4 ? load32(program.bytes.data())
                                                            : load16(program.bytes.data());
            const Instruction in{word};
            EXPECT_EQ(opcodeIndex(in.hw1()), g.floating ? 0x3Eu : 0x1Fu) << line;
            EXPECT_EQ(g.floating ? in.fpSubOpcode() : in.bitStringSubOpcode(), sub) << line;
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
        stepInstructions(1);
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
        stepInstructions(1);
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
    stepInstructions(3);
    EXPECT_EQ(cpu.r[9], 7u);
    EXPECT_EQ(cpu.PC, 0x05010104u);
}

TEST_F(CpuDecode, BatchRunsExactlyItsCountWithTheTimerOff) {
    load("start: add 1, r5\n br start\n");
    cpu.r[5] = 0;
    const uint8_t tcr = timer.TCR, tlr = timer.TLR, thr = timer.THR;
    ASSERT_EQ(tcr & 1, 0);
    stepInstructions(8000);
    EXPECT_EQ(cpu.r[5], 4000u);
    stepInstructions(0);
    stepInstructions(-5);
    EXPECT_EQ(cpu.r[5], 4000u);
    EXPECT_EQ(timer.TCR, tcr);
    EXPECT_EQ(timer.TLR, tlr);
    EXPECT_EQ(timer.THR, thr);
}

} // namespace
