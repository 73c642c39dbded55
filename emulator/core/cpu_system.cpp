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

uint32_t EI(Instruction, uint32_t pc) {
    psw() &= ~PSW_ID;
    return pc + 2;
}
uint32_t DI(Instruction, uint32_t pc) {
    psw() |= PSW_ID;
    return pc + 2;
}

uint32_t RETI(Instruction, uint32_t) {
    if (psw() & PSW_NP) {
        psw() = cpu.sr[FEPSW];
        return cpu.sr[FEPC];
    }
    psw() = cpu.sr[EIPSW];
    return cpu.sr[EIPC];
}

uint32_t LDSR(Instruction in, uint32_t pc) {
    cpu.sr[in.imm5()] = cpu.r[in.reg2()];
    return pc + 2;
}
uint32_t STSR(Instruction in, uint32_t pc) {
    cpu.r[in.reg2()] = cpu.sr[in.imm5()];
    return pc + 2;
}

uint32_t CMPF_S(Instruction in, uint32_t pc) {
    setFloatFlags(f2(in) - f1(in), false);
    return pc + 4;
}

uint32_t CVT_WS(Instruction in, uint32_t pc) {
    const int32_t value = static_cast<int32_t>(cpu.r[in.reg1()]);
    const float result = static_cast<float>(value); // round to nearest, ties to even
    cpu.r[in.reg2()] = asBits(result);
    const bool inexact = static_cast<double>(result) != static_cast<double>(value);
    setFlags(kAllFlags,
             (value == 0 ? PSW_Z : 0) | (value < 0 ? PSW_S : 0) | (inexact ? PSW_CY : 0));
    return pc + 4;
}

uint32_t CVT_SW(Instruction in, uint32_t pc) {
    convertToWord(in);
    return pc + 4;
}
uint32_t TRNC_SW(Instruction in, uint32_t pc) {
    convertToWord(in);
    return pc + 4;
}

uint32_t ADDF_S(Instruction in, uint32_t pc) {
    arithmetic(in, f2(in) + f1(in));
    return pc + 4;
}
uint32_t SUBF_S(Instruction in, uint32_t pc) {
    arithmetic(in, f2(in) - f1(in));
    return pc + 4;
}
uint32_t MULF_S(Instruction in, uint32_t pc) {
    arithmetic(in, f2(in) * f1(in));
    return pc + 4;
}
uint32_t DIVF_S(Instruction in, uint32_t pc) {
    arithmetic(in, f2(in) / f1(in));
    return pc + 4;
}
