#include "core/cpu.h"

#include <array>

#include "core/bus.h"
#include "core/cpu_handlers.h"
#include "core/hardware.h"
#include "core/processor_state.h"

// clang-format off
constexpr OpcodeEntry opcodeTable[kOpcodeCount] = {
    // 0x00-0x0F: register-register forms
    {1, 0x00, "mov"},   {1, 0x01, "add"},   {1, 0x02, "sub"},   {1, 0x03, "cmp"},
    {1, 0x04, "shl"},   {1, 0x05, "shr"},   {1, 0x06, "jmp"},   {1, 0x07, "sar"},
    {1, 0x08, "mul"},   {1, 0x09, "div"},   {1, 0x0A, "mulu"},  {1, 0x0B, "divu"},
    {1, 0x0C, "or"},    {1, 0x0D, "and"},   {1, 0x0E, "xor"},   {1, 0x0F, "not"},
    // 0x10-0x1F: immediate-register and system forms
    {2, 0x10, "mov"},   {2, 0x11, "add"},   {2, 0x12, "setf"},  {2, 0x13, "cmp"},
    {2, 0x14, "shl"},   {2, 0x15, "shr"},   {2, 0x16, "ei"},    {2, 0x17, "sar"},
    {2, 0x18, "trap"},  {512, 0x19, "reti"}, {512, 0x1A, "halt"}, {0, 0x1B, "err"},
    {2, 0x1C, "ldsr"},  {2, 0x1D, "stsr"},  {2, 0x1E, "di"},    {256, 0x1F, "BSTR"},
    // 0x20-0x2F: 0x20-0x27 are the branch group, decoded as 0x40-0x4F
    {0, 0x20, "err"},   {0, 0x21, "err"},   {0, 0x22, "err"},   {0, 0x23, "err"},
    {0, 0x24, "err"},   {0, 0x25, "err"},   {0, 0x26, "err"},   {0, 0x27, "err"},
    {16, 0x28, "movea"}, {16, 0x29, "addi"}, {8, 0x2A, "jr"},   {8, 0x2B, "jal"},
    {16, 0x2C, "ori"},  {16, 0x2D, "andi"}, {16, 0x2E, "xori"}, {16, 0x2F, "movhi"},
    // 0x30-0x3F: loads, stores, inputs, outputs, floating point
    {32, 0x30, "ld.b"}, {32, 0x31, "ld.h"}, {32, 0x32, "muli"}, {32, 0x33, "ld.w"},
    {64, 0x34, "st.b"}, {64, 0x35, "st.h"}, {64, 0x36, "maci"}, {64, 0x37, "st.w"},
    {32, 0x38, "in.b"}, {32, 0x39, "in.h"}, {32, 0x3A, "caxi"}, {32, 0x3B, "in.w"},
    {64, 0x3C, "out.b"}, {64, 0x3D, "out.h"}, {128, 0x3E, "FPP "}, {64, 0x3F, "out.w"},
    // 0x40-0x4F: conditional branches (hw1 bits 9-15)
    {4, 0x40, "bv"},    {4, 0x41, "bl"},    {4, 0x42, "be"},    {4, 0x43, "bnh"},
    {4, 0x44, "bn"},    {4, 0x45, "br"},    {4, 0x46, "blt"},   {4, 0x47, "ble"},
    {4, 0x48, "bnv"},   {4, 0x49, "bnl"},   {4, 0x4A, "bne"},   {4, 0x4B, "bh"},
    {4, 0x4C, "bp"},    {4, 0x4D, "nop"},   {4, 0x4E, "bge"},   {4, 0x4F, "bgt"},
};

#define NOOP noOperation
const InstructionHandler instructionHandlers[kOpcodeCount] = {
    // 0x00-0x0F
    MOV_reg, ADD_reg, SUB,     CMP_reg, SHL_reg, SHR_reg, JMP,     SAR_reg,
    MUL,     DIV,     MULU,    DIVU,    OR,      AND,     XOR,     NOT,
    // 0x10-0x1F: setf, trap and halt do nothing; err (0x1B) is format 0
    MOV_imm, ADD_imm, NOOP,    CMP_imm, SHL_imm, SHR_imm, EI,      SAR_imm,
    NOOP,    RETI,    NOOP,    NOOP,    LDSR,    STSR,    DI,      BSTR,
    // 0x20-0x2F
    NOOP,    NOOP,    NOOP,    NOOP,    NOOP,    NOOP,    NOOP,    NOOP,
    MOVEA,   ADDI,    JR,      JAL,     ORI,     ANDI,    XORI,    MOVHI,
    // 0x30-0x3F: IN.W shares LD.W, the outputs share the stores; maci and caxi do nothing
    LD_B,    LD_H,    MULI,    LD_W,    ST_B,    ST_H,    NOOP,    ST_W,
    IN_B,    IN_H,    NOOP,    LD_W,    ST_B,    ST_H,    FPP,     ST_W,
    // 0x40-0x4F
    BV,      BL,      BE,      BNH,     BN,      BR,      BLT,     BLE,
    BNV,     BNL,     BNE,     BH,      BP,      NOP,     BGE,     BGT,
};

const InstructionHandler fpHandlers[16] = {
    CMPF_S,  NOOP,    CVT_WS,  CVT_SW,  ADDF_S,  SUBF_S,  MULF_S,  DIVF_S,
    NOOP,    NOOP,    NOOP,    TRNC_SW, NOOP,    NOOP,    NOOP,    NOOP,
};

// Bit-string operations are not emulated: every sub-opcode leaves registers and memory alone.
const InstructionHandler bitStringHandlers[16] = {
    NOOP,    NOOP,    NOOP,    NOOP,    NOOP,    NOOP,    NOOP,    NOOP,
    NOOP,    NOOP,    NOOP,    NOOP,    NOOP,    NOOP,    NOOP,    NOOP,
};
#undef NOOP
// clang-format on

const SubOpcodeName fpNames[8] = {
    {0, "cmpf.s"}, {2, "cvt.ws"}, {3, "cvt.sw"}, {4, "addf.s"},
    {5, "subf.s"}, {6, "mulf.s"}, {7, "divf.s"}, {11, "trnc.sw"},
};

const SubOpcodeName bitStringNames[12] = {
    {0, "SCH0BSU"}, {1, "SCH0BSD"},  {2, "SCH1BSU"},  {3, "SCH1BSD"},
    {8, "ORBSU"},   {9, "ANDBSU"},   {10, "XORBSU"},  {11, "MOVBSU"},
    {12, "ORNBSU"}, {13, "ANDNBSU"}, {14, "XORNBSU"}, {15, "MOVNBSU"},
};

void noOperation(Instruction) {}

void FPP(Instruction in) {
    const uint32_t sub = in.fpSubOpcode();
    if (sub < 16) fpHandlers[sub](in);
}

void BSTR(Instruction in) {
    const uint32_t sub = in.bitStringSubOpcode();
    if (sub < 16) bitStringHandlers[sub](in);
}

namespace {

// PC steps by decoding index, from the format codes.
constexpr std::array<uint8_t, kOpcodeCount> kStep = [] {
    std::array<uint8_t, kOpcodeCount> steps{};
    for (int i = 0; i < kOpcodeCount; ++i)
        steps[i] = static_cast<uint8_t>(pcStep(opcodeTable[i].format));
    return steps;
}();

// Indexes whose handlers set PC themselves: JMP, RETI, JR, JAL and the branches.
constexpr std::array<bool, kOpcodeCount> kSetsPc = [] {
    std::array<bool, kOpcodeCount> sets{};
    for (int i = 0; i < kOpcodeCount; ++i) {
        const uint16_t format = opcodeTable[i].format;
        sets[i] = format == kFormatBranch || format == kFormatJump || i == 0x06 || i == 0x19;
    }
    return sets;
}();

static_assert(
    [] {
        for (int i = 0; i < kOpcodeCount; ++i)
            if (opcodeTable[i].opcode != i) return false;
        return true;
    }(),
    "every opcode table entry sits at its own index");

// Instruction fetch. Code runs almost always from the cartridge image or work RAM, so those
// two are read here directly; everything else (and a fetch that would cross the end of its
// area) takes the bus, which gives the same result. The image cannot change while a batch
// runs (it is replaced only while emulation is stopped), so its place is taken once.
struct Fetcher {
    const uint8_t* image = memoryMap.image.bytes;
    uint32_t imageMask = memoryMap.image.size - 1;
    const uint8_t* workRam = memoryMap.workRam.storage;

    Instruction operator()(uint32_t pc) const {
        const uint32_t a = pc & 0x07FFFFFE;
        const uint32_t area = a >> 24;
        if ((a & 0x00FFFFFE) != 0x00FFFFFE) {
            if (area == 7 && image)
                return {load16(image + (a & imageMask)), load16(image + ((a + 2) & imageMask))};
            if (area == 5)
                return {load16(workRam + (a & 0xFFFF)), load16(workRam + ((a + 2) & 0xFFFF))};
        }
        return {readHalfword(pc), readHalfword(pc + 2)};
    }
};

} // namespace

void executeBatch(int count) {
    const Fetcher fetch;
    // PC lives in a register between instructions; it is read back from the processor state
    // only where something else may have moved it, which keeps memory off the fetch path.
    uint32_t pc = cpu.PC;
    for (int n = 0; n < count; ++n) {
        if (hardware.TCR & 0x01) {
            timerStep(); // may accept the timer interrupt, which moves PC first
            pc = cpu.PC;
        }
        const Instruction in = fetch(pc);
        const uint32_t index = opcodeIndex(in.hw1);
        const uint32_t next = pc + kStep[index];
        cpu.PC = next;
        instructionHandlers[index](in);
        pc = kSetsPc[index] ? cpu.PC : next;
        cpu.r[0] = 0; // handlers may write r0; it always reads zero
    }
}
