// Integer arithmetic, logic, shifts, multiply and divide, jumps, branches and memory access.
#include "core/bus.h"
#include "core/cpu_handlers.h"

namespace {

constexpr uint32_t kAllFlags = PSW_Z | PSW_S | PSW_OV | PSW_CY;
constexpr uint32_t kZSOV = PSW_Z | PSW_S | PSW_OV;

inline uint32_t& psw() {
    return cpu.sr[PSW];
}
inline void setFlags(uint32_t mask, uint32_t bits) {
    psw() = (psw() & ~mask) | bits;
}

// Z and S of a 32-bit result.
inline uint32_t zeroSign(uint32_t result) {
    return (result == 0 ? PSW_Z : 0) | (result >> 31) << 1;
}

inline uint32_t sext5(uint32_t v) {
    return static_cast<uint32_t>(static_cast<int32_t>(v << 27) >> 27);
}
inline uint32_t sext9(uint32_t v) {
    return static_cast<uint32_t>(static_cast<int32_t>(v << 23) >> 23);
}
inline uint32_t sext16(uint32_t v) {
    return static_cast<uint32_t>(static_cast<int16_t>(v));
}
inline uint32_t sext26(uint32_t v) {
    return static_cast<uint32_t>(static_cast<int32_t>(v << 6) >> 6);
}

inline uint32_t add(uint32_t a, uint32_t b) {
    const uint32_t res = a + b;
    const uint32_t ov = (~(a ^ b) & (a ^ res)) >> 31;
    const uint32_t cy = res < a;
    setFlags(kAllFlags, zeroSign(res) | ov << 2 | cy << 3);
    return res;
}

// r2 - r1, with CY as the unsigned borrow.
inline uint32_t subtract(uint32_t r2, uint32_t r1) {
    const uint32_t res = r2 - r1;
    const uint32_t ov = ((r2 ^ r1) & (r2 ^ res)) >> 31;
    const uint32_t cy = r2 < r1;
    setFlags(kAllFlags, zeroSign(res) | ov << 2 | cy << 3);
    return res;
}

inline uint32_t logic(uint32_t res) {
    setFlags(kZSOV, zeroSign(res));
    return res;
}

inline uint32_t shiftLeft(uint32_t v, uint32_t n) {
    const uint32_t res = n ? v << n : v;
    const uint32_t cy = n ? (v >> (32 - n)) & 1 : 0;
    setFlags(kAllFlags, zeroSign(res) | cy << 3);
    return res;
}

inline uint32_t shiftRight(uint32_t v, uint32_t n) {
    const uint32_t res = n ? v >> n : v;
    const uint32_t cy = n ? (v >> (n - 1)) & 1 : 0;
    setFlags(kAllFlags, zeroSign(res) | cy << 3);
    return res;
}

inline uint32_t shiftArithmetic(uint32_t v, uint32_t n) {
    const uint32_t res = static_cast<uint32_t>(static_cast<int32_t>(v) >> n);
    const uint32_t cy = n ? (v >> (n - 1)) & 1 : 0;
    setFlags(kAllFlags, zeroSign(res) | cy << 3);
    return res;
}

// The high word goes to r30 first, so a destination of r30 keeps the low word.
inline void storeProduct(uint32_t reg2, uint64_t product, bool overflow) {
    const uint32_t low = static_cast<uint32_t>(product);
    cpu.r[30] = static_cast<uint32_t>(product >> 32);
    cpu.r[reg2] = low;
    setFlags(kZSOV, zeroSign(low) | (overflow && reg2 != 30 ? PSW_OV : 0));
}

// The remainder goes to r30 first, so a destination of r30 keeps the quotient.
inline void storeQuotient(uint32_t reg2, uint32_t quotient, uint32_t remainder, bool overflow) {
    cpu.r[30] = remainder;
    cpu.r[reg2] = quotient;
    setFlags(kZSOV, zeroSign(quotient) | (overflow ? PSW_OV : 0));
}

inline uint32_t address(Instruction in) {
    return cpu.r[in.reg1()] + sext16(in.imm16());
}

inline void branchIf(bool taken, Instruction in) {
    cpu.PC += taken ? sext9(in.disp9()) : 2;
}

inline bool flag(uint32_t bit) {
    return (psw() & bit) != 0;
}
inline bool signOverflow() {
    return flag(PSW_S) != flag(PSW_OV);
}

} // namespace

// ---- Moves and arithmetic -------------------------------------------------------------------

void MOV_reg(Instruction in) {
    cpu.r[in.reg2()] = cpu.r[in.reg1()];
}
void MOV_imm(Instruction in) {
    cpu.r[in.reg2()] = sext5(in.imm5());
}
void MOVEA(Instruction in) {
    cpu.r[in.reg2()] = cpu.r[in.reg1()] + sext16(in.imm16());
}
void MOVHI(Instruction in) {
    cpu.r[in.reg2()] = cpu.r[in.reg1()] + (in.imm16() << 16);
}

void ADD_reg(Instruction in) {
    cpu.r[in.reg2()] = add(cpu.r[in.reg2()], cpu.r[in.reg1()]);
}
void ADD_imm(Instruction in) {
    cpu.r[in.reg2()] = add(cpu.r[in.reg2()], sext5(in.imm5()));
}
void ADDI(Instruction in) {
    cpu.r[in.reg2()] = add(cpu.r[in.reg1()], sext16(in.imm16()));
}
void SUB(Instruction in) {
    cpu.r[in.reg2()] = subtract(cpu.r[in.reg2()], cpu.r[in.reg1()]);
}
void CMP_reg(Instruction in) {
    subtract(cpu.r[in.reg2()], cpu.r[in.reg1()]);
}
void CMP_imm(Instruction in) {
    subtract(cpu.r[in.reg2()], sext5(in.imm5()));
}

// ---- Logic ----------------------------------------------------------------------------------

void OR(Instruction in) {
    cpu.r[in.reg2()] = logic(cpu.r[in.reg2()] | cpu.r[in.reg1()]);
}
void AND(Instruction in) {
    cpu.r[in.reg2()] = logic(cpu.r[in.reg2()] & cpu.r[in.reg1()]);
}
void XOR(Instruction in) {
    cpu.r[in.reg2()] = logic(cpu.r[in.reg2()] ^ cpu.r[in.reg1()]);
}
void NOT(Instruction in) {
    cpu.r[in.reg2()] = logic(~cpu.r[in.reg1()]);
}
void ORI(Instruction in) {
    cpu.r[in.reg2()] = logic(cpu.r[in.reg1()] | in.imm16());
}
// The immediate is zero-extended, so bit 31 of the result, and S, are always clear.
void ANDI(Instruction in) {
    cpu.r[in.reg2()] = logic(cpu.r[in.reg1()] & in.imm16());
}
void XORI(Instruction in) {
    cpu.r[in.reg2()] = logic(cpu.r[in.reg1()] ^ in.imm16());
}

// ---- Shifts ---------------------------------------------------------------------------------

void SHL_reg(Instruction in) {
    cpu.r[in.reg2()] = shiftLeft(cpu.r[in.reg2()], cpu.r[in.reg1()] & 31);
}
void SHR_reg(Instruction in) {
    cpu.r[in.reg2()] = shiftRight(cpu.r[in.reg2()], cpu.r[in.reg1()] & 31);
}
void SAR_reg(Instruction in) {
    cpu.r[in.reg2()] = shiftArithmetic(cpu.r[in.reg2()], cpu.r[in.reg1()] & 31);
}
void SHL_imm(Instruction in) {
    cpu.r[in.reg2()] = shiftLeft(cpu.r[in.reg2()], in.imm5());
}
void SHR_imm(Instruction in) {
    cpu.r[in.reg2()] = shiftRight(cpu.r[in.reg2()], in.imm5());
}
void SAR_imm(Instruction in) {
    cpu.r[in.reg2()] = shiftArithmetic(cpu.r[in.reg2()], in.imm5());
}

// ---- Multiply and divide --------------------------------------------------------------------

void MUL(Instruction in) {
    const int64_t p =
        int64_t{static_cast<int32_t>(cpu.r[in.reg2()])} * static_cast<int32_t>(cpu.r[in.reg1()]);
    const uint32_t high = static_cast<uint32_t>(static_cast<uint64_t>(p) >> 32);
    storeProduct(in.reg2(), static_cast<uint64_t>(p), high != 0 && high != 0xFFFFFFFF);
}

void MULU(Instruction in) {
    const uint64_t p = uint64_t{cpu.r[in.reg2()]} * cpu.r[in.reg1()];
    storeProduct(in.reg2(), p, (p >> 32) != 0);
}

// Division by zero is a no-operation: no register, no flag, no exception.
void DIV(Instruction in) {
    const uint32_t r1 = cpu.r[in.reg1()];
    const uint32_t r2 = cpu.r[in.reg2()];
    if (r1 == 0) return;
    if (r2 == 0x80000000 && r1 == 0xFFFFFFFF) {
        storeQuotient(in.reg2(), 0x80000000, 0, true);
        return;
    }
    const int32_t q = static_cast<int32_t>(r2) / static_cast<int32_t>(r1);
    const int32_t m = static_cast<int32_t>(r2) % static_cast<int32_t>(r1);
    storeQuotient(in.reg2(), static_cast<uint32_t>(q), static_cast<uint32_t>(m), false);
}

void DIVU(Instruction in) {
    const uint32_t r1 = cpu.r[in.reg1()];
    const uint32_t r2 = cpu.r[in.reg2()];
    if (r1 == 0) return;
    storeQuotient(in.reg2(), r2 / r1, r2 % r1, false);
}

// Multiply by immediate: reg2 := reg1 x sext16(imm16), the same source and destination
// fields as ADDI and MOVEA. Only PSW bit 10 reports that the product left 32 bits; it is
// sticky (never cleared here) and no other flag changes.
void MULI(Instruction in) {
    const int64_t p =
        int64_t{static_cast<int32_t>(cpu.r[in.reg1()])} * static_cast<int16_t>(in.imm16());
    cpu.r[in.reg2()] = static_cast<uint32_t>(p);
    if (p != static_cast<int32_t>(p)) psw() |= PSW_MULI;
}

// ---- Jumps and branches ---------------------------------------------------------------------

void JMP(Instruction in) {
    cpu.PC = cpu.r[in.reg1()] & ~1u;
}
void JR(Instruction in) {
    cpu.PC += sext26(in.disp26()) & ~1u;
}
void JAL(Instruction in) {
    cpu.r[31] = cpu.PC + 4;
    cpu.PC += sext26(in.disp26()) & ~1u;
}

void BV(Instruction in) {
    branchIf(flag(PSW_OV), in);
}
void BL(Instruction in) {
    branchIf(flag(PSW_CY), in);
}
void BE(Instruction in) {
    branchIf(flag(PSW_Z), in);
}
void BNH(Instruction in) {
    branchIf(flag(PSW_CY) || flag(PSW_Z), in);
}
void BN(Instruction in) {
    branchIf(flag(PSW_S), in);
}
void BR(Instruction in) {
    branchIf(true, in);
}
void BLT(Instruction in) {
    branchIf(signOverflow(), in);
}
void BLE(Instruction in) {
    branchIf(signOverflow() || flag(PSW_Z), in);
}
void BNV(Instruction in) {
    branchIf(!flag(PSW_OV), in);
}
void BNL(Instruction in) {
    branchIf(!flag(PSW_CY), in);
}
void BNE(Instruction in) {
    branchIf(!flag(PSW_Z), in);
}
void BH(Instruction in) {
    branchIf(!(flag(PSW_CY) || flag(PSW_Z)), in);
}
void BP(Instruction in) {
    branchIf(!flag(PSW_S), in);
}
void NOP(Instruction) {
    cpu.PC += 2;
}
void BGE(Instruction in) {
    branchIf(!signOverflow(), in);
}
void BGT(Instruction in) {
    branchIf(!(signOverflow() || flag(PSW_Z)), in);
}

// ---- Loads, stores, inputs and outputs ------------------------------------------------------

void LD_B(Instruction in) {
    cpu.r[in.reg2()] = static_cast<uint32_t>(static_cast<int8_t>(readByte(address(in))));
}
void LD_H(Instruction in) {
    cpu.r[in.reg2()] = static_cast<uint32_t>(static_cast<int16_t>(readHalfword(address(in) & ~1u)));
}
void LD_W(Instruction in) {
    cpu.r[in.reg2()] = readWord(address(in) & ~3u);
}
void IN_B(Instruction in) {
    cpu.r[in.reg2()] = readByte(address(in));
}
void IN_H(Instruction in) {
    cpu.r[in.reg2()] = readHalfword(address(in) & ~1u);
}
void ST_B(Instruction in) {
    writeByte(address(in), static_cast<uint8_t>(cpu.r[in.reg2()]));
}
void ST_H(Instruction in) {
    writeHalfword(address(in) & ~1u, static_cast<uint16_t>(cpu.r[in.reg2()]));
}
void ST_W(Instruction in) {
    writeWord(address(in) & ~3u, cpu.r[in.reg2()]);
}
