// System registers, interrupt control, return from interrupt and the floating-point group.
// Included by cpu.cpp only: its batch loops inline these handlers.
#pragma once

#include <bit>
#include <cmath>

#include "core/cpu_handlers.h"
#include "core/cpu_integer.h" // psw

namespace {

inline float asFloat(uint32_t bits) {
    return std::bit_cast<float>(bits);
}
inline uint32_t asBits(float value) {
    return std::bit_cast<uint32_t>(value);
}

// Flags of an operation taken from its exact double-precision result d, not from the
// rounded single: a NaN sets Z and S together. CY reports that rounding went down.
inline void setFloatFlags(Console& c, double d, bool roundingCarry) {
    c.pswFlags.overflow = 0;
    if (std::isnan(d)) {
        c.pswFlags.zero = 0;
        c.pswFlags.sign = 0x80000000;
        c.pswFlags.carry = 0;
        return;
    }
    c.pswFlags.zero = d == 0 ? 0 : 1;
    c.pswFlags.sign = d < 0 ? 0x80000000 : 0;
    c.pswFlags.carry = roundingCarry && d > static_cast<double>(static_cast<float>(d));
}

inline void arithmetic(Console& c, Instruction in, double d) {
    c.cpu.r[in.reg2()] = asBits(static_cast<float>(d));
    setFloatFlags(c, d, true);
}

inline double f1(Console& c, Instruction in) {
    return asFloat(c.cpu.r[in.reg1()]);
}
inline double f2(Console& c, Instruction in) {
    return asFloat(c.cpu.r[in.reg2()]);
}

// Round half up by adding 0.5 in double precision, then truncate toward zero as a 64-bit
// integer; NaN and values beyond the 64-bit range give 0.
inline void convertToWord(Console& c, Instruction in) {
    const double v = f1(c, in) + 0.5;
    uint32_t result = 0;
    if (v >= -9223372036854775808.0 && v < 9223372036854775808.0)
        result = static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(v)));
    c.cpu.r[in.reg2()] = result;
    c.pswFlags.zero = result;
    c.pswFlags.sign = result;
    c.pswFlags.overflow = 0;
}

inline uint32_t EI(Console& c, Instruction, uint32_t pc) {
    psw(c) &= ~PSW_ID;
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
    return c.cpu.sr[fromNmi ? FEPC : EIPC];
}

inline uint32_t LDSR(Console& c, Instruction in, uint32_t pc) {
    c.cpu.sr[in.imm5()] = c.cpu.r[in.reg2()];
    if (in.imm5() == PSW) loadFlags(c);
    return pc + 2;
}
inline uint32_t STSR(Console& c, Instruction in, uint32_t pc) {
    if (in.imm5() == PSW) saveFlags(c);
    c.cpu.r[in.reg2()] = c.cpu.sr[in.imm5()];
    return pc + 2;
}

inline uint32_t CMPF_S(Console& c, Instruction in, uint32_t pc) {
    setFloatFlags(c, f2(c, in) - f1(c, in), false);
    return pc + 4;
}

inline uint32_t CVT_WS(Console& c, Instruction in, uint32_t pc) {
    const int32_t value = static_cast<int32_t>(c.cpu.r[in.reg1()]);
    const float result = static_cast<float>(value); // round to nearest, ties to even
    c.cpu.r[in.reg2()] = asBits(result);
    const bool inexact = static_cast<double>(result) != static_cast<double>(value);
    c.pswFlags.zero = static_cast<uint32_t>(value);
    c.pswFlags.sign = static_cast<uint32_t>(value);
    c.pswFlags.overflow = 0;
    c.pswFlags.carry = inexact;
    return pc + 4;
}

inline uint32_t CVT_SW(Console& c, Instruction in, uint32_t pc) {
    convertToWord(c, in);
    return pc + 4;
}
inline uint32_t TRNC_SW(Console& c, Instruction in, uint32_t pc) {
    convertToWord(c, in);
    return pc + 4;
}

inline uint32_t ADDF_S(Console& c, Instruction in, uint32_t pc) {
    arithmetic(c, in, f2(c, in) + f1(c, in));
    return pc + 4;
}
inline uint32_t SUBF_S(Console& c, Instruction in, uint32_t pc) {
    arithmetic(c, in, f2(c, in) - f1(c, in));
    return pc + 4;
}
inline uint32_t MULF_S(Console& c, Instruction in, uint32_t pc) {
    arithmetic(c, in, f2(c, in) * f1(c, in));
    return pc + 4;
}
inline uint32_t DIVF_S(Console& c, Instruction in, uint32_t pc) {
    arithmetic(c, in, f2(c, in) / f1(c, in));
    return pc + 4;
}

} // namespace
