// System registers, interrupt control, return from interrupt and the floating-point group.
#include <bit>
#include <cmath>

#include "core/cpu_handlers.h"

namespace {

inline uint32_t& psw() {
    return cpu.sr[PSW];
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
    pswFlags.overflow = 0;
    if (std::isnan(d)) {
        pswFlags.zero = 0;
        pswFlags.sign = 0x80000000;
        pswFlags.carry = 0;
        return;
    }
    pswFlags.zero = d == 0 ? 0 : 1;
    pswFlags.sign = d < 0 ? 0x80000000 : 0;
    pswFlags.carry = roundingCarry && d > static_cast<double>(static_cast<float>(d));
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
    pswFlags.zero = result;
    pswFlags.sign = result;
    pswFlags.overflow = 0;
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
    const bool fromNmi = (psw() & PSW_NP) != 0;
    psw() = cpu.sr[fromNmi ? FEPSW : EIPSW];
    loadFlags();
    return cpu.sr[fromNmi ? FEPC : EIPC];
}

uint32_t LDSR(Instruction in, uint32_t pc) {
    cpu.sr[in.imm5()] = cpu.r[in.reg2()];
    if (in.imm5() == PSW) loadFlags();
    return pc + 2;
}
uint32_t STSR(Instruction in, uint32_t pc) {
    if (in.imm5() == PSW) saveFlags();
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
    pswFlags.zero = static_cast<uint32_t>(value);
    pswFlags.sign = static_cast<uint32_t>(value);
    pswFlags.overflow = 0;
    pswFlags.carry = inexact;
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
