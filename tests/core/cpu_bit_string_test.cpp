// The bit-string instructions with the registers of the V810 data sheet's Table 2-1: r30/r27
// the source word and bit, r29/r26 the destination word and bit, r28 the length; the
// searches count skipped bits in r29.
#include <vector>

#include "cpu_harness.h"

using namespace cpu_test;

namespace {

constexpr uint32_t kBase = 0x05000100; // word 0 of every case, in work RAM

class CpuBitString : public CpuTest {
  protected:
    void setWords(const uint32_t (&words)[4]) {
        for (uint32_t i = 0; i < 4; ++i)
            writeWord(kBase + 4 * i, words[i]);
    }
    // One instruction at the start of a fresh program, with everything else in PSW set.
    void runOne(const std::string& mnemonic, uint32_t psw) {
        cpu.PC = 0x07000000;
        cpu.sr[PSW] = psw;
        stepInstructions(1);
        ASSERT_EQ(cpu.PC, 0x07000002u) << mnemonic;
    }
};

struct OperationCase {
    const char* op;
    uint32_t words[4];
    uint32_t source, destination, length; // bit numbers from bit 0 of word 0
    uint32_t expected[4];
};

// Word 0 0x0F0F00FF bits 8-23 (0x0F00) onto word 1 0x33333333 from bit 4.
const OperationCase kOperationCases[] = {
    {"orbsu", {0x0F0F00FF, 0x33333333, 0, 0}, 8, 36, 16, {0x0F0F00FF, 0x3333F333, 0, 0}},
    {"andbsu", {0x0F0F00FF, 0x33333333, 0, 0}, 8, 36, 16, {0x0F0F00FF, 0x33303003, 0, 0}},
    {"xorbsu", {0x0F0F00FF, 0x33333333, 0, 0}, 8, 36, 16, {0x0F0F00FF, 0x3333C333, 0, 0}},
    {"movbsu", {0x0F0F00FF, 0x33333333, 0, 0}, 8, 36, 16, {0x0F0F00FF, 0x3330F003, 0, 0}},
    {"ornbsu", {0x0F0F00FF, 0x33333333, 0, 0}, 8, 36, 16, {0x0F0F00FF, 0x333F3FF3, 0, 0}},
    {"andnbsu", {0x0F0F00FF, 0x33333333, 0, 0}, 8, 36, 16, {0x0F0F00FF, 0x33330333, 0, 0}},
    {"xornbsu", {0x0F0F00FF, 0x33333333, 0, 0}, 8, 36, 16, {0x0F0F00FF, 0x333C3CC3, 0, 0}},
    {"notbsu", {0x0F0F00FF, 0x33333333, 0, 0}, 8, 36, 16, {0x0F0F00FF, 0x333F0FF3, 0, 0}},
    // Across word boundaries on both sides: 36 bits from word 0 bit 4 to word 2 bit 28.
    {"movbsu",
     {0x89ABCDEF, 0x01234567, 0x11111111, 0x22222222},
     4,
     92,
     36,
     {0x89ABCDEF, 0x01234567, 0xE1111111, 0x6789ABCD}},
    // Overlapping strings: every source word is read before the bits written over it.
    {"movbsu", {0x0000ABCD, 0, 0, 0}, 0, 16, 16, {0xABCDABCD, 0, 0, 0}},
    {"movbsu", {0x12345678, 0, 0, 0}, 0, 16, 48, {0x56785678, 0x00001234, 0, 0}},
    {"movbsu", {0, 0x12345678, 0, 0}, 32, 16, 32, {0x56780000, 0x12341234, 0, 0}},
    // A whole aligned word, and nothing at all for length 0.
    {"notbsu", {0x0000FFFF, 0x12345678, 0, 0}, 0, 32, 32, {0x0000FFFF, 0xFFFF0000, 0, 0}},
    {"movbsu", {0xFFFFFFFF, 0x12345678, 0, 0}, 0, 32, 0, {0xFFFFFFFF, 0x12345678, 0, 0}},
};

TEST_F(CpuBitString, OperationsCombineTheDestinationWithTheSource) {
    constexpr uint32_t kPsw = PSW_Z | PSW_OV;
    for (const OperationCase& c : kOperationCases) {
        SCOPED_TRACE(::testing::Message() << c.op << " from " << c.source << " to " << c.destination
                                          << " length " << c.length);
        load(std::string("start: ") + c.op + "\n");
        setWords(c.words);
        cpu.r[30] = kBase + 4 * (c.source / 32);
        cpu.r[27] = c.source % 32;
        cpu.r[29] = kBase + 4 * (c.destination / 32);
        cpu.r[26] = c.destination % 32;
        cpu.r[28] = c.length;
        runOne(c.op, kPsw);
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_EQ(readWord(kBase + 4 * i), c.expected[i]) << "word " << i;
        // Both strings are used up: the registers point past them.
        const uint32_t sourceEnd = c.source + c.length;
        const uint32_t destinationEnd = c.destination + c.length;
        EXPECT_EQ(cpu.r[30], kBase + 4 * (sourceEnd / 32));
        EXPECT_EQ(cpu.r[27], sourceEnd % 32);
        EXPECT_EQ(cpu.r[29], kBase + 4 * (destinationEnd / 32));
        EXPECT_EQ(cpu.r[26], destinationEnd % 32);
        EXPECT_EQ(cpu.r[28], 0u);
        EXPECT_EQ(cpu.sr[PSW], kPsw);
    }
}

struct SearchCase {
    const char* op;
    uint32_t words[4];
    uint32_t start, length; // start: bit number from bit 0 of word 0
    bool found;
    uint32_t next;    // the bit after the one found, or past the end; may be -1
    uint32_t skipped; // bits before the one found
};

const SearchCase kSearchCases[] = {
    {"sch1bsu", {0x00000100, 0, 0, 0}, 0, 32, true, 9, 8},
    {"sch1bsu", {0, 0x00000004, 0, 0}, 30, 40, true, 35, 4},   // across a word
    {"sch1bsu", {0x00000001, 0, 0, 0}, 0, 5, true, 1, 0},      // at the start
    {"sch1bsu", {0, 0x80000000, 0, 0}, 16, 47, false, 63, 47}, // one bit too short
    {"sch0bsu", {0xFFFFFFFF, 0xFFFFFFEF, 0, 0}, 4, 60, true, 37, 32},
    {"sch0bsu", {0xFFFFFFFF, 0xFFFFFFFF, 0, 0}, 0, 64, false, 64, 64},
    {"sch1bsd", {0x00800000, 0, 0, 0}, 35, 20, true, 22, 12},  // down across a word
    {"sch1bsd", {0, 0, 0x00000001, 0}, 95, 31, false, 64, 31}, // bit 64 is past the end
    {"sch0bsd", {0, 0x7FFFFFFF, 0, 0}, 63, 8, true, 62, 0},
    {"sch0bsd", {0xFFFFFFFF, 0xFFFFFFFF, 0, 0}, 63, 64, false, static_cast<uint32_t>(-1), 64},
    {"sch0bsu", {0, 0, 0, 0}, 5, 0, false, 5, 0}, // length 0 finds nothing and moves nothing
};

TEST_F(CpuBitString, SearchesFindTheFirstMatchingBit) {
    for (const SearchCase& c : kSearchCases) {
        SCOPED_TRACE(::testing::Message() << c.op << " from " << c.start << " length " << c.length);
        load(std::string("start: ") + c.op + "\n");
        setWords(c.words);
        cpu.r[30] = kBase + 4 * (c.start / 32);
        cpu.r[27] = c.start % 32;
        cpu.r[28] = c.length;
        cpu.r[29] = 100; // the skipped bits add to it
        cpu.r[26] = 0x2626;
        // Z is the opposite of what the search will report; S, OV and CY stay.
        const uint32_t others = PSW_S | PSW_OV | PSW_CY;
        runOne(c.op, others | (c.found ? PSW_Z : 0));
        EXPECT_EQ(cpu.sr[PSW], others | (c.found ? 0 : PSW_Z));
        const int64_t next = static_cast<int32_t>(c.next);
        EXPECT_EQ(cpu.r[30], kBase + static_cast<uint32_t>(4 * (next >> 5)));
        EXPECT_EQ(cpu.r[27], static_cast<uint32_t>(next & 31));
        const uint32_t used = c.found ? c.skipped + 1 : c.length;
        EXPECT_EQ(cpu.r[28], c.length - used);
        EXPECT_EQ(cpu.r[29], 100 + c.skipped);
        EXPECT_EQ(cpu.r[26], 0x2626u);
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_EQ(readWord(kBase + 4 * i), c.words[i]);
    }
}

TEST_F(CpuBitString, SearchesResumeWhereTheyStopped) {
    // Every set bit of a two-word string, one SCH1BSU each, until Z reports the end.
    load("start: sch1bsu\n bne start\nend: br end\n");
    setWords({0x80000011, 0x00000102, 0, 0});
    cpu.r[30] = kBase;
    cpu.r[27] = 0;
    cpu.r[28] = 64;
    cpu.r[29] = 0;
    std::vector<uint32_t> found;
    for (int guard = 0; guard < 20 && cpu.PC != symbol("end"); ++guard) {
        stepInstructions(1);
        if (!(cpu.sr[PSW] & PSW_Z) && cpu.PC == symbol("start") + 2)
            found.push_back(8 * (cpu.r[30] - kBase) + cpu.r[27] - 1); // the bit before
        stepInstructions(1);
    }
    EXPECT_EQ(found, (std::vector<uint32_t>{0, 4, 31, 33, 40}));
    EXPECT_EQ(cpu.r[29], 64u - 5u); // every zero bit skipped once
}

// Console time: the clocks of a bit string grow with the words it goes through.
TEST_F(CpuBitString, ClocksDependOnTheData) {
    auto clocks = [&](const char* op, uint32_t length, const uint32_t(&words)[4]) {
        load(std::string("start: ") + op + "\nend: br end\n");
        setWords(words);
        cpu.r[30] = kBase;
        cpu.r[27] = 4;
        cpu.r[29] = kBase + 8;
        cpu.r[26] = 0;
        cpu.r[28] = length;
        consoleClock.restart();
        consoleClock.setFrameEnd(1); // one instruction
        executeFrameCycles();
        EXPECT_EQ(cpu.PC, symbol("end"));
        return consoleClock.cycles;
    };
    const uint32_t zeros[4] = {0, 0, 0, 0};
    const uint32_t early[4] = {0x00000100, 0, 0, 0};
    EXPECT_LT(clocks("movbsu", 0, zeros), clocks("movbsu", 16, zeros));
    EXPECT_LT(clocks("movbsu", 16, zeros), clocks("movbsu", 40, zeros));
    EXPECT_LT(clocks("sch1bsu", 64, early), clocks("sch1bsu", 64, zeros));
}

} // namespace
