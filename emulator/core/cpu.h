// The V810 processor: decoding tables, instruction handlers and the batch loop.
#pragma once

#include <cstdint>

// The two halfwords of one instruction. Handlers cut their operands out of it with the
// accessor of their format; PC has already been advanced by the format's step.
struct Instruction {
    uint32_t hw1;
    uint32_t hw2;

    uint32_t reg1() const { return hw1 & 31; }
    uint32_t reg2() const { return (hw1 >> 5) & 31; }
    uint32_t imm5() const { return hw1 & 31; }                    // raw 5 bits (format 2)
    uint32_t disp9() const { return hw1 & 0x1FE; }                // format 4, bit 8 is the sign
    uint32_t disp26() const { return (hw1 & 0x3FF) << 16 | hw2; } // format 8, bit 25 is the sign
    uint32_t imm16() const { return hw2; }                        // formats 16, 32, 64
    uint32_t fpSubOpcode() const { return hw2 >> 10; }            // format 128
    uint32_t bitStringSubOpcode() const { return hw1 & 31; }      // format 256
};

using InstructionHandler = void (*)(Instruction);

// Format codes of the opcode table.
enum InstructionFormat : uint16_t {
    kFormatNone = 0,        // nothing runs
    kFormatRegReg = 1,      // reg1, reg2
    kFormatImm5Reg = 2,     // imm5, reg2
    kFormatBranch = 4,      // disp9
    kFormatJump = 8,        // disp26
    kFormatImm16 = 16,      // imm16, reg1, reg2
    kFormatLoad = 32,       // disp16, reg1, reg2
    kFormatStore = 64,      // disp16, reg1, reg2
    kFormatFloat = 128,     // sub-opcode in hw2 bits 10-15, reg1, reg2
    kFormatBitString = 256, // sub-opcode in hw1 bits 0-4
    kFormatBare = 512,      // no operands
};

struct OpcodeEntry {
    uint16_t format;
    uint16_t opcode;
    const char* mnemonic;
};

inline constexpr int kOpcodeCount = 80; // 0x00-0x3F, then the sixteen branches 0x40-0x4F
extern const OpcodeEntry opcodeTable[kOpcodeCount];
extern const InstructionHandler instructionHandlers[kOpcodeCount];
extern const InstructionHandler fpHandlers[16];
extern const InstructionHandler bitStringHandlers[16];

struct SubOpcodeName {
    uint16_t subOpcode;
    const char* mnemonic;
};
extern const SubOpcodeName fpNames[8];
extern const SubOpcodeName bitStringNames[12];

// Bytes the PC moves before the handler runs, by format (branches and jumps set PC themselves).
constexpr uint32_t pcStep(uint16_t format) {
    switch (format) {
    case kFormatBranch:
    case kFormatJump: return 0;
    case kFormatImm16:
    case kFormatLoad:
    case kFormatStore:
    case kFormatFloat: return 4;
    default: return 2;
    }
}

// The decoding index of a first halfword: the branch group (bits 13-15 = 100) uses 7 bits.
constexpr uint32_t opcodeIndex(uint32_t hw1) {
    return (hw1 >> 13) == 4 ? hw1 >> 9 : hw1 >> 10;
}

// Runs count instructions (none when count <= 0) on the machine-wide processor.
void executeBatch(int count);
