// The instruction handlers the decoding tables point at; each is named after its mnemonic.
#pragma once

#include "core/console.h"
#include "core/cpu.h"

// See FlagState for where these run.
inline void loadFlags(Console& c) {
    FlagState& pswFlags = c.pswFlags;
    const uint32_t psw = c.cpu.sr[PSW];
    pswFlags.zero = psw & PSW_Z ? 0 : 1;
    pswFlags.sign = (psw & PSW_S) << 30;
    pswFlags.overflow = (psw & PSW_OV) << 29;
    pswFlags.carry = (psw & PSW_CY) >> 3;
}

inline void saveFlags(Console& c) {
    const FlagState& pswFlags = c.pswFlags;
    const uint32_t bits = (pswFlags.zero == 0 ? PSW_Z : 0) | (pswFlags.sign >> 31) << 1 |
                          (pswFlags.overflow >> 31) << 2 | (pswFlags.carry ? PSW_CY : 0);
    c.cpu.sr[PSW] = (c.cpu.sr[PSW] & ~(PSW_Z | PSW_S | PSW_OV | PSW_CY)) | bits;
}

// The shared no-operation handler of every slot without an instruction of its own: it only
// steps PC by the format of the opcode it stands in for.
uint32_t noOperation(Console&, Instruction, uint32_t pc);

// Integer, jump, branch and memory instructions.
uint32_t MOV_reg(Console&, Instruction, uint32_t pc);
uint32_t ADD_reg(Console&, Instruction, uint32_t pc);
uint32_t SUB(Console&, Instruction, uint32_t pc);
uint32_t CMP_reg(Console&, Instruction, uint32_t pc);
uint32_t SHL_reg(Console&, Instruction, uint32_t pc);
uint32_t SHR_reg(Console&, Instruction, uint32_t pc);
uint32_t JMP(Console&, Instruction, uint32_t pc);
uint32_t SAR_reg(Console&, Instruction, uint32_t pc);
uint32_t MUL(Console&, Instruction, uint32_t pc);
uint32_t DIV(Console&, Instruction, uint32_t pc);
uint32_t MULU(Console&, Instruction, uint32_t pc);
uint32_t DIVU(Console&, Instruction, uint32_t pc);
uint32_t OR(Console&, Instruction, uint32_t pc);
uint32_t AND(Console&, Instruction, uint32_t pc);
uint32_t XOR(Console&, Instruction, uint32_t pc);
uint32_t NOT(Console&, Instruction, uint32_t pc);
uint32_t MOV_imm(Console&, Instruction, uint32_t pc);
uint32_t ADD_imm(Console&, Instruction, uint32_t pc);
uint32_t CMP_imm(Console&, Instruction, uint32_t pc);
uint32_t SHL_imm(Console&, Instruction, uint32_t pc);
uint32_t SHR_imm(Console&, Instruction, uint32_t pc);
uint32_t SAR_imm(Console&, Instruction, uint32_t pc);
uint32_t MOVEA(Console&, Instruction, uint32_t pc);
uint32_t ADDI(Console&, Instruction, uint32_t pc);
uint32_t JR(Console&, Instruction, uint32_t pc);
uint32_t JAL(Console&, Instruction, uint32_t pc);
uint32_t ORI(Console&, Instruction, uint32_t pc);
uint32_t ANDI(Console&, Instruction, uint32_t pc);
uint32_t XORI(Console&, Instruction, uint32_t pc);
uint32_t MOVHI(Console&, Instruction, uint32_t pc);
uint32_t LD_B(Console&, Instruction, uint32_t pc);
uint32_t LD_H(Console&, Instruction, uint32_t pc);
uint32_t MULI(Console&, Instruction, uint32_t pc);
uint32_t LD_W(Console&, Instruction, uint32_t pc);
uint32_t ST_B(Console&, Instruction, uint32_t pc);
uint32_t ST_H(Console&, Instruction, uint32_t pc);
uint32_t ST_W(Console&, Instruction, uint32_t pc);
uint32_t IN_B(Console&, Instruction, uint32_t pc);
uint32_t IN_H(Console&, Instruction, uint32_t pc);
uint32_t BV(Console&, Instruction, uint32_t pc);
uint32_t BL(Console&, Instruction, uint32_t pc);
uint32_t BE(Console&, Instruction, uint32_t pc);
uint32_t BNH(Console&, Instruction, uint32_t pc);
uint32_t BN(Console&, Instruction, uint32_t pc);
uint32_t BR(Console&, Instruction, uint32_t pc);
uint32_t BLT(Console&, Instruction, uint32_t pc);
uint32_t BLE(Console&, Instruction, uint32_t pc);
uint32_t BNV(Console&, Instruction, uint32_t pc);
uint32_t BNL(Console&, Instruction, uint32_t pc);
uint32_t BNE(Console&, Instruction, uint32_t pc);
uint32_t BH(Console&, Instruction, uint32_t pc);
uint32_t BP(Console&, Instruction, uint32_t pc);
uint32_t NOP(Console&, Instruction, uint32_t pc);
uint32_t BGE(Console&, Instruction, uint32_t pc);
uint32_t BGT(Console&, Instruction, uint32_t pc);

// System, floating-point and bit-string instructions.
uint32_t EI(Console&, Instruction, uint32_t pc);
uint32_t DI(Console&, Instruction, uint32_t pc);
uint32_t RETI(Console&, Instruction, uint32_t pc);
uint32_t LDSR(Console&, Instruction, uint32_t pc);
uint32_t STSR(Console&, Instruction, uint32_t pc);
uint32_t FPP(Console&, Instruction, uint32_t pc);  // dispatches on the floating-point sub-opcode
uint32_t BSTR(Console&, Instruction, uint32_t pc); // dispatches on the bit-string sub-opcode
uint32_t CMPF_S(Console&, Instruction, uint32_t pc);
uint32_t CVT_WS(Console&, Instruction, uint32_t pc);
uint32_t CVT_SW(Console&, Instruction, uint32_t pc);
uint32_t ADDF_S(Console&, Instruction, uint32_t pc);
uint32_t SUBF_S(Console&, Instruction, uint32_t pc);
uint32_t MULF_S(Console&, Instruction, uint32_t pc);
uint32_t DIVF_S(Console&, Instruction, uint32_t pc);
uint32_t TRNC_SW(Console&, Instruction, uint32_t pc);
