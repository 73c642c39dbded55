// System registers, interrupt control, return from interrupt and the floating-point group.
// Included by cpu.cpp only: its batch loops inline these handlers.
#pragma once

#include <bit>
#include <cmath>
#include <limits>

#include "core/cpu_handlers.h"
#include "core/cpu_integer.h" // psw
#include "core/interrupts.h"

namespace {

inline float asFloat(uint32_t bits) {
    return std::bit_cast<float>(bits);
}
inline uint32_t asBits(float value) {
    return std::bit_cast<uint32_t>(value);
}

// ---- Exceptions -----------------------------------------------------------------------------

// Opcodes and sub-opcodes without an instruction. The exception returns to the instruction.
[[gnu::noinline]] uint32_t ILLEGAL(Console& c, Instruction, uint32_t pc) {
    return raiseFault(c, kIllegalOpcodeCode, kIllegalOpcodeHandler, pc);
}

// TRAP vector: code 0xFFA0 + vector, handler 0xFFFFFFA0 for vectors 0-15 and 0xFFFFFFB0 for
// 16-31; the exception returns to the instruction after the trap.
[[gnu::noinline]] uint32_t TRAP(Console& c, Instruction in, uint32_t pc) {
    const uint32_t vector = in.imm5();
    return raiseException(c, kTrapCode + vector, kTrapHandler + (vector & 0x10), pc + 2, pc);
}

// A floating-point exception sets its PSW status bit before PSW is saved; the exception
// returns to the instruction, which has written no register and no flag.
[[gnu::noinline]] uint32_t floatingPointException(Console& c, uint32_t pc, uint32_t status,
                                                  uint32_t code) {
    psw(c) |= status;
    return raiseFault(c, code, kFloatingPointHandler, pc);
}

// ---- System registers and interrupt control -------------------------------------------------

// PSW opening (EI, RETI, LDSR) lets a standing request in before the next instruction.
inline uint32_t EI(Console& c, Instruction, uint32_t pc) {
    psw(c) &= ~PSW_ID;
    interruptCheck(c);
    return pc + 2;
}
inline uint32_t DI(Console& c, Instruction, uint32_t pc) {
    psw(c) |= PSW_ID;
    return pc + 2;
}

inline uint32_t RETI(Console& c, Instruction, uint32_t) {
    const bool fromNmi = (psw(c) & PSW_NP) != 0;
    psw(c) = c.cpu.sr[fromNmi ? FEPSW : EIPSW];
    loadFlags(c);
    interruptCheck(c);
    return c.cpu.sr[fromNmi ? FEPC : EIPC];
}

// ECR, PIR and TKCW are read-only: LDSR leaves them as they are.
inline uint32_t LDSR(Console& c, Instruction in, uint32_t pc) {
    const uint32_t id = in.imm5();
    if (id == ECR || id == PIR || id == TKCW) return pc + 2;
    c.cpu.sr[id] = c.cpu.r[in.reg2()];
    if (id == PSW) {
        loadFlags(c);
        interruptCheck(c);
    }
    return pc + 2;
}

// HALT stops the processor until an interrupt is taken; the interrupt returns to the
// instruction after it.
inline uint32_t HALT(Console& c, Instruction, uint32_t pc) {
    c.halted = true;
    interruptCheck(c);
    return pc + 2;
}
inline uint32_t STSR(Console& c, Instruction in, uint32_t pc) {
    if (in.imm5() == PSW) saveFlags(c);
    c.cpu.r[in.reg2()] = c.cpu.sr[in.imm5()];
    return pc + 2;
}

// ---- Floating point -------------------------------------------------------------------------

// The V810 takes normalized numbers and zero only: NaN, infinity and denormal operands are
// reserved operands.
inline bool reservedOperand(uint32_t bits) {
    const uint32_t exponent = bits & 0x7F800000;
    return exponent == 0x7F800000 || (exponent == 0 && (bits & 0x007FFFFF) != 0);
}

// Z and S from a result, CY a copy of S (so the unsigned branches compare numbers too),
// OV clear.
inline void setFloatFlags(Console& c, float result) {
    const uint32_t negative = result < 0 ? 0x80000000 : 0;
    c.pswFlags.zero = result == 0 ? 0 : 1;
    c.pswFlags.sign = negative;
    c.pswFlags.overflow = 0;
    c.pswFlags.carry = negative >> 31;
}

// reg2 := reg2 op reg1, rounded to nearest. Worked out in double precision: for these four
// operations on singles, rounding that to single gives the correctly rounded result. A
// result too large for a single raises the overflow exception; one too small for a
// normalized single becomes zero and sets FUD and FPR; an inexact one sets FPR.
template <typename Operation>
inline uint32_t arithmetic(Console& c, Instruction in, uint32_t pc, Operation operation) {
    const uint32_t b1 = c.cpu.r[in.reg1()];
    const uint32_t b2 = c.cpu.r[in.reg2()];
    if (reservedOperand(b1) || reservedOperand(b2)) [[unlikely]]
        return floatingPointException(c, pc, PSW_FRO, kReservedOperandCode);
    const double exact =
        operation(static_cast<double>(asFloat(b2)), static_cast<double>(asFloat(b1)));
    float result = static_cast<float>(exact);
    if (std::isinf(result)) [[unlikely]]
        return floatingPointException(c, pc, PSW_FOV, kFloatOverflowCode);
    if (exact != 0 && std::fabs(result) < std::numeric_limits<float>::min()) {
        result = std::copysign(0.0f, result);
        psw(c) |= PSW_FUD | PSW_FPR;
    } else if (static_cast<double>(result) != exact) {
        psw(c) |= PSW_FPR;
    }
    c.cpu.r[in.reg2()] = asBits(result);
    setFloatFlags(c, result);
    return pc + 4;
}

// Flags of reg2 - reg1, written from the comparison itself: no register changes.
inline uint32_t CMPF_S(Console& c, Instruction in, uint32_t pc) {
    const uint32_t b1 = c.cpu.r[in.reg1()];
    const uint32_t b2 = c.cpu.r[in.reg2()];
    if (reservedOperand(b1) || reservedOperand(b2)) [[unlikely]]
        return floatingPointException(c, pc, PSW_FRO, kReservedOperandCode);
    const float f1 = asFloat(b1);
    const float f2 = asFloat(b2);
    setFloatFlags(c, f2 == f1 ? 0.0f : (f2 < f1 ? -1.0f : 1.0f));
    return pc + 4;
}

// reg2 := reg1 as a signed integer, rounded to nearest; FPR when that is inexact.
inline uint32_t CVT_WS(Console& c, Instruction in, uint32_t pc) {
    const int32_t value = static_cast<int32_t>(c.cpu.r[in.reg1()]);
    const float result = static_cast<float>(value);
    if (static_cast<double>(result) != static_cast<double>(value)) psw(c) |= PSW_FPR;
    c.cpu.r[in.reg2()] = asBits(result);
    setFloatFlags(c, result);
    return pc + 4;
}

// reg2 := reg1 as a word integer, its fraction handled by round: to nearest (ties to even)
// for CVT.SW, toward zero for TRNC.SW. A value outside the word range is an invalid
// operation; a dropped fraction sets FPR. Z and S from the word, OV clear, CY kept.
template <double (*Round)(double)>
inline uint32_t convertToWord(Console& c, Instruction in, uint32_t pc) {
    const uint32_t bits = c.cpu.r[in.reg1()];
    if (reservedOperand(bits)) [[unlikely]]
        return floatingPointException(c, pc, PSW_FRO, kReservedOperandCode);
    const double value = asFloat(bits);
    const double rounded = Round(value);
    if (rounded < -2147483648.0 || rounded > 2147483647.0) [[unlikely]]
        return floatingPointException(c, pc, PSW_FIV, kInvalidOperationCode);
    if (rounded != value) psw(c) |= PSW_FPR;
    const uint32_t result = static_cast<uint32_t>(static_cast<int32_t>(rounded));
    c.cpu.r[in.reg2()] = result;
    c.pswFlags.zero = result;
    c.pswFlags.sign = result;
    c.pswFlags.overflow = 0;
    return pc + 4;
}

inline double roundToNearestEven(double v) {
    return std::nearbyint(v); // the host's default rounding: to nearest, ties to even
}
inline double roundTowardZero(double v) {
    return std::trunc(v);
}

inline uint32_t CVT_SW(Console& c, Instruction in, uint32_t pc) {
    return convertToWord<roundToNearestEven>(c, in, pc);
}
inline uint32_t TRNC_SW(Console& c, Instruction in, uint32_t pc) {
    return convertToWord<roundTowardZero>(c, in, pc);
}

inline uint32_t ADDF_S(Console& c, Instruction in, uint32_t pc) {
    return arithmetic(c, in, pc, [](double a, double b) { return a + b; });
}
inline uint32_t SUBF_S(Console& c, Instruction in, uint32_t pc) {
    return arithmetic(c, in, pc, [](double a, double b) { return a - b; });
}
inline uint32_t MULF_S(Console& c, Instruction in, uint32_t pc) {
    return arithmetic(c, in, pc, [](double a, double b) { return a * b; });
}
// A zero divisor raises the division-by-zero exception, or the invalid-operation one when
// the dividend is zero as well.
inline uint32_t DIVF_S(Console& c, Instruction in, uint32_t pc) {
    const uint32_t b1 = c.cpu.r[in.reg1()];
    if ((b1 & 0x7FFFFFFF) == 0 && !reservedOperand(c.cpu.r[in.reg2()])) [[unlikely]] {
        if ((c.cpu.r[in.reg2()] & 0x7FFFFFFF) == 0)
            return floatingPointException(c, pc, PSW_FIV, kInvalidOperationCode);
        return floatingPointException(c, pc, PSW_FZD, kFloatDivideByZeroCode);
    }
    return arithmetic(c, in, pc, [](double a, double b) { return a / b; });
}

// ---- The console's own additions to the group: no flag changes -----------------------------

// Swaps the two low bytes of reg2.
inline uint32_t XB(Console& c, Instruction in, uint32_t pc) {
    const uint32_t v = c.cpu.r[in.reg2()];
    c.cpu.r[in.reg2()] = (v & 0xFFFF0000) | (v & 0xFF) << 8 | (v >> 8 & 0xFF);
    return pc + 4;
}
// Swaps the two halfwords of reg2.
inline uint32_t XH(Console& c, Instruction in, uint32_t pc) {
    const uint32_t v = c.cpu.r[in.reg2()];
    c.cpu.r[in.reg2()] = v << 16 | v >> 16;
    return pc + 4;
}
// reg2 := reg1 with its 32 bits in reverse order.
inline uint32_t REV(Console& c, Instruction in, uint32_t pc) {
    uint32_t v = c.cpu.r[in.reg1()];
    v = (v >> 1 & 0x55555555) | (v & 0x55555555) << 1;
    v = (v >> 2 & 0x33333333) | (v & 0x33333333) << 2;
    v = (v >> 4 & 0x0F0F0F0F) | (v & 0x0F0F0F0F) << 4;
    v = (v >> 8 & 0x00FF00FF) | (v & 0x00FF00FF) << 8;
    c.cpu.r[in.reg2()] = v << 16 | v >> 16;
    return pc + 4;
}
// reg2 := the low word of the product of reg2 and the low 17 bits of reg1, both signed.
inline uint32_t MPYHW(Console& c, Instruction in, uint32_t pc) {
    const int32_t factor = static_cast<int32_t>(c.cpu.r[in.reg1()] << 15) >> 15;
    c.cpu.r[in.reg2()] *= static_cast<uint32_t>(factor);
    return pc + 4;
}

} // namespace
