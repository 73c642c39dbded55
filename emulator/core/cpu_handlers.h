// The instruction handlers the decoding tables point at; each is named after its mnemonic.
#pragma once

#include "core/cpu.h"
#include "core/processor_state.h"

// Z, S, OV and CY while a batch runs. Flag-setting instructions only store what the flags
// are made of, without reading PSW, and the branches test those parts. PSW bits 0-3 are
// written from them (saveFlags) wherever PSW is read as a whole: STSR of PSW, the timer
// step (an accepted interrupt saves PSW) and the end of the batch; they are read back
// (loadFlags) wherever PSW is written as a whole: LDSR of PSW, RETI and the batch start.
struct FlagState {
    uint32_t zero;     // Z is set while this is 0
    uint32_t sign;     // S is bit 31
    uint32_t overflow; // OV is bit 31
    uint32_t carry;    // CY is this, 0 or 1
};
extern FlagState pswFlags;

inline void loadFlags() {
    const uint32_t psw = cpu.sr[PSW];
    pswFlags.zero = psw & PSW_Z ? 0 : 1;
    pswFlags.sign = (psw & PSW_S) << 30;
    pswFlags.overflow = (psw & PSW_OV) << 29;
    pswFlags.carry = (psw & PSW_CY) >> 3;
}

inline void saveFlags() {
    const uint32_t bits = (pswFlags.zero == 0 ? PSW_Z : 0) | (pswFlags.sign >> 31) << 1 |
                          (pswFlags.overflow >> 31) << 2 | (pswFlags.carry ? PSW_CY : 0);
    cpu.sr[PSW] = (cpu.sr[PSW] & ~(PSW_Z | PSW_S | PSW_OV | PSW_CY)) | bits;
}

// The shared no-operation handler of every slot without an instruction of its own: it only
// steps PC by the format of the opcode it stands in for.
uint32_t noOperation(Instruction, uint32_t pc);

// Integer, jump, branch and memory instructions.
uint32_t MOV_reg(Instruction, uint32_t pc);
uint32_t ADD_reg(Instruction, uint32_t pc);
uint32_t SUB(Instruction, uint32_t pc);
uint32_t CMP_reg(Instruction, uint32_t pc);
uint32_t SHL_reg(Instruction, uint32_t pc);
uint32_t SHR_reg(Instruction, uint32_t pc);
uint32_t JMP(Instruction, uint32_t pc);
uint32_t SAR_reg(Instruction, uint32_t pc);
uint32_t MUL(Instruction, uint32_t pc);
uint32_t DIV(Instruction, uint32_t pc);
uint32_t MULU(Instruction, uint32_t pc);
uint32_t DIVU(Instruction, uint32_t pc);
uint32_t OR(Instruction, uint32_t pc);
uint32_t AND(Instruction, uint32_t pc);
uint32_t XOR(Instruction, uint32_t pc);
uint32_t NOT(Instruction, uint32_t pc);
uint32_t MOV_imm(Instruction, uint32_t pc);
uint32_t ADD_imm(Instruction, uint32_t pc);
uint32_t CMP_imm(Instruction, uint32_t pc);
uint32_t SHL_imm(Instruction, uint32_t pc);
uint32_t SHR_imm(Instruction, uint32_t pc);
uint32_t SAR_imm(Instruction, uint32_t pc);
uint32_t MOVEA(Instruction, uint32_t pc);
uint32_t ADDI(Instruction, uint32_t pc);
uint32_t JR(Instruction, uint32_t pc);
uint32_t JAL(Instruction, uint32_t pc);
uint32_t ORI(Instruction, uint32_t pc);
uint32_t ANDI(Instruction, uint32_t pc);
uint32_t XORI(Instruction, uint32_t pc);
uint32_t MOVHI(Instruction, uint32_t pc);
uint32_t LD_B(Instruction, uint32_t pc);
uint32_t LD_H(Instruction, uint32_t pc);
uint32_t MULI(Instruction, uint32_t pc);
uint32_t LD_W(Instruction, uint32_t pc);
uint32_t ST_B(Instruction, uint32_t pc);
uint32_t ST_H(Instruction, uint32_t pc);
uint32_t ST_W(Instruction, uint32_t pc);
uint32_t IN_B(Instruction, uint32_t pc);
uint32_t IN_H(Instruction, uint32_t pc);
uint32_t BV(Instruction, uint32_t pc);
uint32_t BL(Instruction, uint32_t pc);
uint32_t BE(Instruction, uint32_t pc);
uint32_t BNH(Instruction, uint32_t pc);
uint32_t BN(Instruction, uint32_t pc);
uint32_t BR(Instruction, uint32_t pc);
uint32_t BLT(Instruction, uint32_t pc);
uint32_t BLE(Instruction, uint32_t pc);
uint32_t BNV(Instruction, uint32_t pc);
uint32_t BNL(Instruction, uint32_t pc);
uint32_t BNE(Instruction, uint32_t pc);
uint32_t BH(Instruction, uint32_t pc);
uint32_t BP(Instruction, uint32_t pc);
uint32_t NOP(Instruction, uint32_t pc);
uint32_t BGE(Instruction, uint32_t pc);
uint32_t BGT(Instruction, uint32_t pc);

// System, floating-point and bit-string instructions.
uint32_t EI(Instruction, uint32_t pc);
uint32_t DI(Instruction, uint32_t pc);
uint32_t RETI(Instruction, uint32_t pc);
uint32_t LDSR(Instruction, uint32_t pc);
uint32_t STSR(Instruction, uint32_t pc);
uint32_t FPP(Instruction, uint32_t pc);  // dispatches on the floating-point sub-opcode
uint32_t BSTR(Instruction, uint32_t pc); // dispatches on the bit-string sub-opcode
uint32_t CMPF_S(Instruction, uint32_t pc);
uint32_t CVT_WS(Instruction, uint32_t pc);
uint32_t CVT_SW(Instruction, uint32_t pc);
uint32_t ADDF_S(Instruction, uint32_t pc);
uint32_t SUBF_S(Instruction, uint32_t pc);
uint32_t MULF_S(Instruction, uint32_t pc);
uint32_t DIVF_S(Instruction, uint32_t pc);
uint32_t TRNC_SW(Instruction, uint32_t pc);
