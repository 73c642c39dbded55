#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "v810_assembler.h"

using v810::assemble;
using v810::AssemblerOptions;
using v810::AssemblyResult;

namespace {

std::vector<uint16_t> halfwords(const AssemblyResult& r) {
    std::vector<uint16_t> out;
    for (size_t i = 0; i + 1 < r.bytes.size(); i += 2)
        out.push_back(static_cast<uint16_t>(r.bytes[i] | r.bytes[i + 1] << 8));
    return out;
}

struct EncodingCase {
    const char* source;
    std::vector<uint16_t> expected;
};

// One line per instruction form; together they reach every index of the opcode table.
const EncodingCase kEncodings[] = {
    {"mov r1, r2", {0x0041}},
    {"add r3, r4", {0x0483}},
    {"sub r1, r2", {0x0841}},
    {"cmp r1, r2", {0x0C41}},
    {"shl r1, r2", {0x1041}},
    {"shr r1, r2", {0x1441}},
    {"jmp [r31]", {0x181F}},
    {"sar r1, r2", {0x1C41}},
    {"mul r1, r2", {0x2041}},
    {"div r1, r2", {0x2441}},
    {"mulu r1, r2", {0x2841}},
    {"divu r1, r2", {0x2C41}},
    {"or r1, r2", {0x3041}},
    {"and r1, r2", {0x3441}},
    {"xor r1, r2", {0x3841}},
    {"not r1, r2", {0x3C41}},
    {"mov -1, r2", {0x405F}},
    {"mov 15, r2", {0x404F}},
    {"add -16, r2", {0x4450}},
    {"setf z, r7", {0x48E2}},
    {"setf 13, r7", {0x48ED}},
    {"setf gt, r7", {0x48EF}},
    {"cmp 5, r2", {0x4C45}},
    {"shl 31, r2", {0x505F}},
    {"shr 0, r2", {0x5440}},
    {"ei", {0x5800}},
    {"sar 1, r2", {0x5C41}},
    {"trap 3", {0x6003}},
    {"trap 31", {0x601F}},
    {"reti", {0x6400}},
    {"halt", {0x6800}},
    {"err", {0x6C00}},
    {"ldsr r5, psw", {0x70A5}},
    {"ldsr r5, 31", {0x70BF}},
    {"stsr ecr, r6", {0x74C4}},
    {"stsr sr24, r6", {0x74D8}},
    {"di", {0x7800}},
    {"sch0bsu", {0x7C00}},
    {"sch1bsd", {0x7C03}},
    {"movbsu", {0x7C0B}},
    {"notbsu", {0x7C0F}},
    {"bstr 31", {0x7C1F}},
    {"movea 0x1234, r0, r5", {0xA0A0, 0x1234}},
    {"addi -1, r1, r2", {0xA441, 0xFFFF}},
    {"ori 0x8000, r1, r2", {0xB041, 0x8000}},
    {"andi 0xFF, r1, r2", {0xB441, 0x00FF}},
    {"xori 1, r1, r2", {0xB841, 0x0001}},
    {"movhi 0xFFFF, r1, r2", {0xBC41, 0xFFFF}},
    {"ld.b -1[r3], r4", {0xC083, 0xFFFF}},
    {"ld.h 2[r3], r4", {0xC483, 0x0002}},
    {"ld.w 4[r3], r4", {0xCC83, 0x0004}},
    {"st.b r4, [r3]", {0xD083, 0x0000}},
    {"st.h r4, 2[r3]", {0xD483, 0x0002}},
    {"st.w r4, 4[r3]", {0xDC83, 0x0004}},
    {"in.b 0x10[r3], r4", {0xE083, 0x0010}},
    {"in.h 0[r3], r4", {0xE483, 0x0000}},
    {"caxi 8[r3], r4", {0xE883, 0x0008}},
    {"in.w 0[r3], r4", {0xEC83, 0x0000}},
    {"out.b r4, 0[r3]", {0xF083, 0x0000}},
    {"out.h r4, 0[r3]", {0xF483, 0x0000}},
    {"out.w r4, 0[r3]", {0xFC83, 0x0000}},
    {"cmpf.s r1, r2", {0xF841, 0x0000}},
    {"cvt.ws r1, r2", {0xF841, 0x0800}},
    {"cvt.sw r1, r2", {0xF841, 0x0C00}},
    {"addf.s r1, r2", {0xF841, 0x1000}},
    {"subf.s r1, r2", {0xF841, 0x1400}},
    {"mulf.s r1, r2", {0xF841, 0x1800}},
    {"divf.s r1, r2", {0xF841, 0x1C00}},
    {"trnc.sw r1, r2", {0xF841, 0x2C00}},
    {"xb r7", {0xF8E0, 0x2000}},
    {"xh r7", {0xF8E0, 0x2400}},
    {"rev r1, r2", {0xF841, 0x2800}},
    {"mpyhw r1, r2", {0xF841, 0x3000}},
    {"fpp 63, r1, r2", {0xF841, 0xFC00}},
    {"nop", {0x9A00}},
    {"movw 0x0500FFFF, r9", {0xBD20, 0x0501, 0xA129, 0xFFFF}},
    {"MOV SP, LP", {0x03E3}},
};

TEST(Assembler, EncodesEveryInstructionForm) {
    for (const EncodingCase& c : kEncodings) {
        AssemblyResult r = assemble(c.source);
        ASSERT_TRUE(r.ok()) << c.source << "\n" << r.errorText();
        EXPECT_EQ(halfwords(r), c.expected) << c.source;
        EXPECT_EQ(r.base, 0x07000000u);
    }
}

TEST(Assembler, BranchesAndJumpsEncodeDistancesFromTheirOwnAddress) {
    const char* conditions[] = {"bv",  "bl",  "be",  "bnh", "bn", "br",  "blt", "ble",
                                "bnv", "bnl", "bne", "bh",  "bp", "nop", "bge", "bgt"};
    for (int cond = 0; cond < 16; ++cond) {
        if (cond == 0xD) continue; // nop takes no target
        std::string src = std::string("back: mov r0, r0\n") + conditions[cond] + " back\n" +
                          conditions[cond] + " fwd\nfwd:";
        AssemblyResult r = assemble(src);
        ASSERT_TRUE(r.ok()) << r.errorText();
        auto hw = halfwords(r);
        EXPECT_EQ(hw[1], 0x8000 | cond << 9 | (0x1FE & -2)) << conditions[cond];
        EXPECT_EQ(hw[2], 0x8000 | cond << 9 | 2) << conditions[cond];
    }
    AssemblyResult j =
        assemble(".org 0x07000100\n jal target\n.org 0x07000110\ntarget: jr 0x07000000");
    ASSERT_TRUE(j.ok()) << j.errorText();
    auto hw = halfwords(j);
    // jal at 0x07000100 with displacement 0x10; jr back by 0x110.
    EXPECT_EQ(hw[0], 0xAC00);
    EXPECT_EQ(hw[1], 0x0010);
    EXPECT_EQ(hw[8], 0xA800 | 0x3FF);
    EXPECT_EQ(hw[9], 0xFEF0);
}

TEST(Assembler, ExpressionsAndAddressParts) {
    AssemblyResult r = assemble("a = 2 + 3 * 4\n"
                                "b = (2 + 3) * 4\n"
                                "c = 1 << 4 | 1\n"
                                "d = ~0 & 0xFF\n"
                                "e = -8 / 2 + 'A'\n"
                                "f = later - here\n"
                                "here: .word 0\n"
                                "later:\n");
    ASSERT_TRUE(r.ok()) << r.errorText();
    EXPECT_EQ(r.symbol("a"), 14u);
    EXPECT_EQ(r.symbol("b"), 20u);
    EXPECT_EQ(r.symbol("c"), 17u);
    EXPECT_EQ(r.symbol("d"), 0xFFu);
    EXPECT_EQ(r.symbol("e"), 61u);
    EXPECT_EQ(r.symbol("f"), 4u);

    // movhi hi(x) + movea lo(x) rebuilds x even when bit 15 of x is set.
    for (uint32_t x : {0x05000000u, 0x0500FFFCu, 0x07008000u, 0xFFFF8000u, 0x00007FFFu}) {
        AssemblyResult p =
            assemble("movhi hi(" + std::to_string(x) + "), r0, r1\nmovea lo(" + std::to_string(x) +
                     "), r1, r1\nori lo(x), r0, r2\nx = " + std::to_string(x));
        ASSERT_TRUE(p.ok()) << p.errorText();
        auto hw = halfwords(p);
        uint32_t rebuilt = (static_cast<uint32_t>(hw[1]) << 16) +
                           static_cast<uint32_t>(static_cast<int16_t>(hw[3]));
        EXPECT_EQ(rebuilt, x);
        EXPECT_EQ(hw[5], x & 0xFFFF);
    }
}

TEST(Assembler, DataDirectives) {
    AssemblyResult r = assemble(".org 0x05000000\n"
                                "start: .byte 1, -1, 'z'\n"
                                ".align 4\n"
                                ".half 0x1234, -2\n"
                                ".word 0xDEADBEEF, start\n"
                                ".ascii \"ab\\n\"\n"
                                ".asciz \"c\"\n"
                                ".space 3, 0xEE\n"
                                ".align 2\n"
                                ".float 1.5, -2, 0.1e1\n");
    ASSERT_TRUE(r.ok()) << r.errorText();
    EXPECT_EQ(r.base, 0x05000000u);
    const std::vector<uint8_t> expected = {1,    0xFF, 'z',  0,    0x34, 0x12, 0xFE, 0xFF, 0xEF,
                                           0xBE, 0xAD, 0xDE, 0x00, 0x00, 0x00, 0x05, 'a',  'b',
                                           '\n', 'c',  0,    0xEE, 0xEE, 0xEE, 0x00, 0x00, 0xC0,
                                           0x3F, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x80, 0x3F};
    EXPECT_EQ(r.bytes, expected);
}

TEST(Assembler, ImageModeMapsTheCartridgeMirrorsAndVectors) {
    AssemblyResult r = assemble(".image 0x1000\n"
                                ".entry main\n"
                                ".org 0x07000000\n"
                                "main: br main\n"
                                ".org 0xFFFFFE40\n"
                                "vector4: reti\n"
                                ".org 0x07FFFFE0\n"
                                ".word 0x11223344\n");
    ASSERT_TRUE(r.ok()) << r.errorText();
    ASSERT_TRUE(r.image);
    ASSERT_EQ(r.bytes.size(), 0x1000u);
    EXPECT_EQ(r.symbol("vector4"), 0xFFFFFE40u);
    auto hw = halfwords(r);
    EXPECT_EQ(hw[0], 0x8A00);             // br main
    EXPECT_EQ(hw[0xE40 / 2], 0x6400);     // reti at size - 0x200 + 0x40
    EXPECT_EQ(hw[0xFE0 / 2], 0x3344);     // 0x07FFFFE0 lands at size - 32
    EXPECT_EQ(hw[0xFF0 / 2 + 0], 0xBC20); // movhi 0x0700, r0, r1
    EXPECT_EQ(hw[0xFF0 / 2 + 1], 0x0700);
    EXPECT_EQ(hw[0xFF0 / 2 + 2], 0xA021); // movea 0, r1, r1
    EXPECT_EQ(hw[0xFF0 / 2 + 3], 0x0000);
    EXPECT_EQ(hw[0xFF0 / 2 + 4], 0x1801); // jmp [r1]

    AssemblerOptions options;
    options.imageSize = 2048;
    options.fill = 0xFF;
    AssemblyResult padded = assemble("nop", options);
    ASSERT_TRUE(padded.ok()) << padded.errorText();
    EXPECT_EQ(padded.bytes.size(), 2048u);
    EXPECT_EQ(padded.bytes[2], 0xFF);
}

struct ErrorCase {
    const char* source;
    int line;
    const char* message; // a part of the expected message
};

const ErrorCase kErrors[] = {
    {"nop\nfrob r1, r2", 2, "unknown instruction 'frob'"},
    {"muli 7, r3, r4", 1, "unknown instruction 'muli'"}, // not a V810 instruction
    {"xb r1, r2", 1, "takes 1 operand"},
    {"add r1", 1, "takes 2 operands"},
    {"\n\nmov 16, r1", 3, "out of range (-16..15)"},
    {"shl 32, r1", 1, "shift count 32 is out of range"},
    {"movea 0x10000, r0, r1", 1, "out of range"},
    {"ld.w 4[r32], r1", 1, "memory operand"},
    {"ld.w 0x10000[r1], r2", 1, "displacement"},
    {"add r1, 5", 1, "expected a register"},
    {"br nowhere", 1, "undefined symbol 'nowhere'"},
    {"br far\n.space 300\nfar:", 1, "branch target out of range"},
    {"x: nop\nx: nop", 2, "already defined on line 1"},
    {".byte 1\nnop", 2, "odd address"},
    {".bogus 1", 1, "unknown directive"},
    {".ascii \"open", 1, "unterminated string"},
    {"ldsr r1, psx", 1, "unknown system register"},
    {".word (1 + 2", 1, "missing ')'"},
    {".image 3000", 1, "power of two"},
    {".image 0x1000\n.org 0x05000000\nnop", 3, "outside the cartridge area"},
    {".image 0x1000\n.org 0x07000000\nnop\n.org 0x07001000\nnop", 5, "overlap"},
    {".org later\nlater:", 1, "defined above"},
    {".entry missing\nnop", 1, "entry label 'missing'"},
    {"jmp r1", 1, "brackets"},
    {"mov r1, r2 extra", 1, "expected a register"},
    {".word 1 / 0", 1, "division by zero"},
};

TEST(Assembler, ReportsErrorsWithLineNumbers) {
    for (const ErrorCase& c : kErrors) {
        AssemblerOptions options;
        options.sourceName = "prog.s";
        AssemblyResult r = assemble(c.source, options);
        ASSERT_FALSE(r.ok()) << c.source;
        EXPECT_TRUE(r.bytes.empty());
        EXPECT_EQ(r.errors[0].line, c.line) << c.source << "\n" << r.errorText();
        EXPECT_NE(r.errors[0].message.find(c.message), std::string::npos) << c.source << "\n"
                                                                          << r.errorText();
        EXPECT_EQ(r.errors[0].text().rfind("prog.s:" + std::to_string(c.line) + ": error: ", 0),
                  0u);
    }
}

TEST(Assembler, ReportsEveryBadLineInOneRun) {
    AssemblyResult r = assemble("frob\nmov 99, r1\nnop\nbr nowhere\n");
    ASSERT_EQ(r.errors.size(), 3u) << r.errorText();
    EXPECT_EQ(r.errors[0].line, 1);
    EXPECT_EQ(r.errors[1].line, 2);
    EXPECT_EQ(r.errors[2].line, 4);
}

} // namespace
