// The V810 instruction set as data, expanded from instructions.def: what the decoder, the
// batch loop and the assembler need of every instruction besides its handler. Stands on
// the standard library alone, so that tools outside the core can read it.
#pragma once

#include <array>
#include <cstdint>

// Operand layouts.
enum InstructionFormat : uint16_t {
    kFormatNone = 0,        // no instruction: the illegal-opcode exception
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

// Bytes an instruction takes, by format: the formats with a second halfword take four.
constexpr uint32_t instructionBytes(uint16_t format) {
    switch (format) {
    case kFormatJump:
    case kFormatImm16:
    case kFormatLoad:
    case kFormatStore:
    case kFormatFloat: return 4;
    default: return 2;
    }
}

namespace isa {

enum Effect : uint8_t { WRITES = 1, CLOCK_FREE = 2, TRANSFER = 4 };
enum class Immediate : uint8_t { NONE, SIMM5, IMM5, SIMM16, IMM16, HIMM16 };
enum class Access : uint8_t {
    NONE,
    LOAD_S8,
    LOAD_S16,
    LOAD_U8,
    LOAD_U16,
    LOAD_32,
    STORE_8,
    STORE_16,
    STORE_32,
};
enum class Syntax : uint8_t {
    NONE,
    REG_REG,
    REG2,
    REG_OR_IMM,
    REG_OR_SHIFT,
    JMP,
    SETF,
    BARE,
    TRAP,
    LDSR,
    STSR,
    BSTR_RAW,
    IMM16,
    JUMP26,
    LOAD,
    STORE,
    FPP_RAW,
    BRANCH,
};

struct Instruction {
    uint8_t index;
    const char* mnemonic; // nullptr: no instruction
    uint16_t format;
    uint8_t clocks;
    uint8_t effects;
    Immediate immediate;
    Access access;
    Syntax syntax;

    constexpr bool writesRegister() const { return effects & WRITES; }
    constexpr bool clockFree() const { return effects & CLOCK_FREE; }
    constexpr bool transfers() const { return effects & TRANSFER; }
    constexpr bool accessesMemory() const { return access != Access::NONE; }
    // May run on to the next instruction inside a decoded run: straight-line work that
    // raises no exception (register work or a plain access).
    constexpr bool runsOn() const { return !transfers() && (clockFree() || accessesMemory()); }
};

struct SubInstruction {
    const char* mnemonic; // nullptr: no instruction (the illegal-opcode exception)
    uint8_t clocks;
    Syntax syntax;
};

inline constexpr int kInstructionCount = 80; // 0x00-0x3F, then the branches 0x40-0x4F

inline constexpr std::array<Instruction, kInstructionCount> kInstructions = {{
#define V810_INSTRUCTION(index, mnemonic, format, clocks, handler, effects, immediate, access,     \
                         syntax)                                                                   \
    {index,          mnemonic,      kFormat##format, clocks, (effects), Immediate::immediate,      \
     Access::access, Syntax::syntax},
#include "core/instructions.def"
}};

static_assert(
    [] {
        for (int i = 0; i < kInstructionCount; ++i)
            if (kInstructions[i].index != i) return false;
        return true;
    }(),
    "every instruction sits at its own decoding index");

inline constexpr std::array<SubInstruction, 16> kFloatInstructions = [] {
    std::array<SubInstruction, 16> table{};
    for (SubInstruction& s : table)
        s = {nullptr, 1, Syntax::NONE};
#define V810_FLOAT(sub, mnemonic, clocks, handler, syntax)                                         \
    table[sub] = {mnemonic, clocks, Syntax::syntax};
#include "core/instructions.def"
    return table;
}();

inline constexpr std::array<SubInstruction, 16> kBitStringInstructions = [] {
    std::array<SubInstruction, 16> table{};
    for (SubInstruction& s : table)
        s = {nullptr, 1, Syntax::NONE};
#define V810_BIT_STRING(sub, mnemonic, handler) table[sub] = {mnemonic, 1, Syntax::BARE};
#include "core/instructions.def"
    return table;
}();

} // namespace isa
