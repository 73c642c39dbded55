// System registers, interrupt control, return from interrupt and the floating-point group.
#include <bit>
#include <cmath>

#include "core/cpu_handlers.h"

namespace {

constexpr uint32_t kAllFlags = PSW_Z | PSW_S | PSW_OV | PSW_CY;

inline uint32_t& psw() {
    return cpu.sr[PSW];
}
inline void setFlags(uint32_t mask, uint32_t bits) {
    psw() = (psw() & ~mask) | bits;
}

inline float asFloat(uint32_t bits) {
    return std::bit_cast<float>(bits);
}
inline uint32_t asBits(float value) {
    return std::bit_cast<uint32_t>(value);
}

// Flags of an operation taken from its exact double-precision result d, not from the
// rounded single: a NaN sets Z and S together. CY reports that rounding went down.
inline void setFloatFlags(double d, bool roundingCarry) {
    uint32_t bits;
    if (std::isnan(d)) {
        bits = PSW_Z | PSW_S;
    } else {
        bits = (d == 0 ? PSW_Z : 0) | (d < 0 ? PSW_S : 0);
        if (roundingCarry && d > static_cast<double>(static_cast<float>(d))) bits |= PSW_CY;
    }
    setFlags(kAllFlags, bits);
}

inline void arithmetic(Instruction in, double d) {
    cpu.r[in.reg2()] = asBits(static_cast<float>(d));
    setFloatFlags(d, true);
}

inline double f1(Instruction in) {
    return asFloat(cpu.r[in.reg1()]);
}
inline double f2(Instruction in) {
    return asFloat(cpu.r[in.reg2()]);
}

// Round half up by adding 0.5 in double precision, then truncate toward zero as a 64-bit
// integer; NaN and values beyond the 64-bit range give 0.
inline void convertToWord(Instruction in) {
    const double v = f1(in) + 0.5;
    uint32_t result = 0;
    if (v >= -9223372036854775808.0 && v < 9223372036854775808.0)
        result = static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(v)));
    cpu.r[in.reg2()] = result;
    setFlags(PSW_Z | PSW_S | PSW_OV, (result == 0 ? PSW_Z : 0) | (result >> 31) << 1);
}

} // namespace

void EI(Instruction) {
    psw() &= ~PSW_ID;
}
void DI(Instruction) {
    psw() |= PSW_ID;
}

void RETI(Instruction) {
    if (psw() & PSW_NP) {
        cpu.PC = cpu.sr[FEPC];
        psw() = cpu.sr[FEPSW];
    } else {
        cpu.PC = cpu.sr[EIPC];
        psw() = cpu.sr[EIPSW];
    }
}

void LDSR(Instruction in) {
    cpu.sr[in.imm5()] = cpu.r[in.reg2()];
}
void STSR(Instruction in) {
    cpu.r[in.reg2()] = cpu.sr[in.imm5()];
}

void CMPF_S(Instruction in) {
    setFloatFlags(f2(in) - f1(in), false);
}

void CVT_WS(Instruction in) {
    const int32_t value = static_cast<int32_t>(cpu.r[in.reg1()]);
    const float result = static_cast<float>(value); // round to nearest, ties to even
    cpu.r[in.reg2()] = asBits(result);
    const bool inexact = static_cast<double>(result) != static_cast<double>(value);
    setFlags(kAllFlags,
             (value == 0 ? PSW_Z : 0) | (value < 0 ? PSW_S : 0) | (inexact ? PSW_CY : 0));
}

void CVT_SW(Instruction in) {
    convertToWord(in);
}
void TRNC_SW(Instruction in) {
    convertToWord(in);
}

void ADDF_S(Instruction in) {
    arithmetic(in, f2(in) + f1(in));
}
void SUBF_S(Instruction in) {
    arithmetic(in, f2(in) - f1(in));
}
void MULF_S(Instruction in) {
    arithmetic(in, f2(in) * f1(in));
}
void DIVF_S(Instruction in) {
    arithmetic(in, f2(in) / f1(in));
}
