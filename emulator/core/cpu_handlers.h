// The instruction handlers the decoding tables point at; each is named after its mnemonic.
#pragma once

#include "core/cpu.h"
#include "core/processor_state.h"

// The shared no-operation handler of every slot without an instruction of its own.
void noOperation(Instruction);

// Integer, jump, branch and memory instructions.
void MOV_reg(Instruction);
void ADD_reg(Instruction);
void SUB(Instruction);
void CMP_reg(Instruction);
void SHL_reg(Instruction);
void SHR_reg(Instruction);
void JMP(Instruction);
void SAR_reg(Instruction);
void MUL(Instruction);
void DIV(Instruction);
void MULU(Instruction);
void DIVU(Instruction);
void OR(Instruction);
void AND(Instruction);
void XOR(Instruction);
void NOT(Instruction);
void MOV_imm(Instruction);
void ADD_imm(Instruction);
void CMP_imm(Instruction);
void SHL_imm(Instruction);
void SHR_imm(Instruction);
void SAR_imm(Instruction);
void MOVEA(Instruction);
void ADDI(Instruction);
void JR(Instruction);
void JAL(Instruction);
void ORI(Instruction);
void ANDI(Instruction);
void XORI(Instruction);
void MOVHI(Instruction);
void LD_B(Instruction);
void LD_H(Instruction);
void MULI(Instruction);
void LD_W(Instruction);
void ST_B(Instruction);
void ST_H(Instruction);
void ST_W(Instruction);
void IN_B(Instruction);
void IN_H(Instruction);
void BV(Instruction);
void BL(Instruction);
void BE(Instruction);
void BNH(Instruction);
void BN(Instruction);
void BR(Instruction);
void BLT(Instruction);
void BLE(Instruction);
void BNV(Instruction);
void BNL(Instruction);
void BNE(Instruction);
void BH(Instruction);
void BP(Instruction);
void NOP(Instruction);
void BGE(Instruction);
void BGT(Instruction);

// System, floating-point and bit-string instructions.
void EI(Instruction);
void DI(Instruction);
void RETI(Instruction);
void LDSR(Instruction);
void STSR(Instruction);
void FPP(Instruction);  // dispatches on the floating-point sub-opcode
void BSTR(Instruction); // dispatches on the bit-string sub-opcode
void CMPF_S(Instruction);
void CVT_WS(Instruction);
void CVT_SW(Instruction);
void ADDF_S(Instruction);
void SUBF_S(Instruction);
void MULF_S(Instruction);
void DIVF_S(Instruction);
void TRNC_SW(Instruction);
