// Integer arithmetic, logic, shifts, multiply and divide, jumps, branches and memory access.
// Included by cpu.cpp only: its batch loops inline these handlers.
#pragma once

#include <type_traits>

#include "core/bus.h"
#include "core/cpu_handlers.h"
#include "core/cycles.h"
#include "core/register_files.h"

namespace {

inline uint32_t& psw(Console& c) {
    return c.cpu.sr[PSW];
}

// Z, S and OV = 0 from a result (logic operations; CY stays).
inline void setZeroSign(Console& c, uint32_t result) {
    c.pswFlags.zero = result;
    c.pswFlags.sign = result;
    c.pswFlags.overflow = 0;
}

inline uint32_t sext9(uint32_t v) {
    return static_cast<uint32_t>(static_cast<int32_t>(v << 23) >> 23);
}
inline uint32_t sext26(uint32_t v) {
    return static_cast<uint32_t>(static_cast<int32_t>(v << 6) >> 6);
}

inline uint32_t add(Console& c, uint32_t a, uint32_t b) {
    const uint32_t res = a + b;
    setZeroSign(c, res);
    c.pswFlags.overflow = (a ^ res) & (b ^ res);
    c.pswFlags.carry = res < a;
    return res;
}

// r2 - r1, with CY as the unsigned borrow.
inline uint32_t subtract(Console& c, uint32_t r2, uint32_t r1) {
    const uint32_t res = r2 - r1;
    setZeroSign(c, res);
    c.pswFlags.overflow = (r2 ^ r1) & (r2 ^ res);
    c.pswFlags.carry = r2 < r1;
    return res;
}

inline uint32_t logic(Console& c, uint32_t res) {
    setZeroSign(c, res);
    return res;
}

inline uint32_t shiftLeft(Console& c, uint32_t v, uint32_t n) {
    const uint32_t res = n ? v << n : v;
    setZeroSign(c, res);
    c.pswFlags.carry = n ? (v >> (32 - n)) & 1 : 0;
    return res;
}

inline uint32_t shiftRight(Console& c, uint32_t v, uint32_t n) {
    const uint32_t res = n ? v >> n : v;
    setZeroSign(c, res);
    c.pswFlags.carry = n ? (v >> (n - 1)) & 1 : 0;
    return res;
}

inline uint32_t shiftArithmetic(Console& c, uint32_t v, uint32_t n) {
    const uint32_t res = static_cast<uint32_t>(static_cast<int32_t>(v) >> n);
    setZeroSign(c, res);
    c.pswFlags.carry = n ? (v >> (n - 1)) & 1 : 0;
    return res;
}

// The high word goes to r30 first, so a destination of r30 keeps the low word.
inline void storeProduct(Console& c, uint32_t reg2, uint64_t product, bool overflow) {
    const uint32_t low = static_cast<uint32_t>(product);
    c.cpu.r[30] = static_cast<uint32_t>(product >> 32);
    c.cpu.r[reg2] = low;
    setZeroSign(c, low);
    c.pswFlags.overflow = overflow && reg2 != 30 ? 0x80000000 : 0;
}

// The remainder goes to r30 first, so a destination of r30 keeps the quotient.
inline void storeQuotient(Console& c, uint32_t reg2, uint32_t quotient, uint32_t remainder,
                          bool overflow) {
    c.cpu.r[30] = remainder;
    c.cpu.r[reg2] = quotient;
    setZeroSign(c, quotient);
    c.pswFlags.overflow = overflow ? 0x80000000 : 0;
}

template <typename In> inline uint32_t address(Console& c, In in) {
    return c.cpu.r[in.reg1()] + in.simm16();
}

// The table charges a branch that falls through; the batch loop charges a taken one the
// difference (takenBranchCycles), so the branches leave the clock alone: under instruction
// frames they need it neither read nor written.
inline uint32_t branchIf(Console&, bool taken, Instruction in, uint32_t pc) {
    if (!taken) return pc + 2;
    return pc + sext9(in.disp9());
}

inline bool zero(Console& c) {
    return c.pswFlags.zero == 0;
}
inline bool sign(Console& c) {
    return c.pswFlags.sign >> 31;
}
inline bool overflow(Console& c) {
    return c.pswFlags.overflow >> 31;
}
inline bool carry(Console& c) {
    return c.pswFlags.carry != 0;
}
inline bool signOverflow(Console& c) {
    return ((c.pswFlags.sign ^ c.pswFlags.overflow) >> 31) != 0;
}

// The sixteen conditions, numbered as the branches and SETF number them.
inline bool conditionHolds(Console& c, uint32_t cond) {
    switch (cond & 15) {
    case 0x0: return overflow(c);
    case 0x1: return carry(c);
    case 0x2: return zero(c);
    case 0x3: return carry(c) || zero(c);
    case 0x4: return sign(c);
    case 0x5: return true;
    case 0x6: return signOverflow(c);
    case 0x7: return signOverflow(c) || zero(c);
    case 0x8: return !overflow(c);
    case 0x9: return !carry(c);
    case 0xA: return !zero(c);
    case 0xB: return !(carry(c) || zero(c));
    case 0xC: return !sign(c);
    case 0xD: return false;
    case 0xE: return !signOverflow(c);
    default: return !(signOverflow(c) || zero(c));
    }
}

// The clocks a conditional branch costs beyond the table's: the same condition its
// handler tests, so the compiler tests it once.
inline uint32_t takenBranchCycles(Console& c, uint32_t index) {
    return conditionHolds(c, index) ? kTakenBranchExtraCycles : 0;
}

// ---- Moves and arithmetic -------------------------------------------------------------------

template <typename In> uint32_t MOV_reg(Console& c, In in, uint32_t pc) {
    c.cpu.r[in.reg2()] = c.cpu.r[in.reg1()];
    return pc + 2;
}
template <typename In> uint32_t MOV_imm(Console& c, In in, uint32_t pc) {
    c.cpu.r[in.reg2()] = in.simm5();
    return pc + 2;
}
template <typename In> inline uint32_t MOVEA(Console& c, In in, uint32_t pc) {
    c.cpu.r[in.reg2()] = c.cpu.r[in.reg1()] + in.simm16();
    return pc + 4;
}
template <typename In> inline uint32_t MOVHI(Console& c, In in, uint32_t pc) {
    c.cpu.r[in.reg2()] = c.cpu.r[in.reg1()] + in.himm16();
    return pc + 4;
}

template <typename In> uint32_t ADD_reg(Console& c, In in, uint32_t pc) {
    c.cpu.r[in.reg2()] = add(c, c.cpu.r[in.reg2()], c.cpu.r[in.reg1()]);
    return pc + 2;
}
template <typename In> uint32_t ADD_imm(Console& c, In in, uint32_t pc) {
    c.cpu.r[in.reg2()] = add(c, c.cpu.r[in.reg2()], in.simm5());
    return pc + 2;
}
template <typename In> inline uint32_t ADDI(Console& c, In in, uint32_t pc) {
    c.cpu.r[in.reg2()] = add(c, c.cpu.r[in.reg1()], in.simm16());
    return pc + 4;
}
template <typename In> inline uint32_t SUB(Console& c, In in, uint32_t pc) {
    c.cpu.r[in.reg2()] = subtract(c, c.cpu.r[in.reg2()], c.cpu.r[in.reg1()]);
    return pc + 2;
}
template <typename In> uint32_t CMP_reg(Console& c, In in, uint32_t pc) {
    subtract(c, c.cpu.r[in.reg2()], c.cpu.r[in.reg1()]);
    return pc + 2;
}
template <typename In> uint32_t CMP_imm(Console& c, In in, uint32_t pc) {
    subtract(c, c.cpu.r[in.reg2()], in.simm5());
    return pc + 2;
}

// reg2 := 1 when the condition in the low four bits of imm5 holds, else 0; flags stay.
template <typename In> [[gnu::noinline]] uint32_t SETF(Console& c, In in, uint32_t pc) {
    c.cpu.r[in.reg2()] = conditionHolds(c, in.imm5());
    return pc + 2;
}

// ---- Logic ----------------------------------------------------------------------------------

template <typename In> inline uint32_t OR(Console& c, In in, uint32_t pc) {
    c.cpu.r[in.reg2()] = logic(c, c.cpu.r[in.reg2()] | c.cpu.r[in.reg1()]);
    return pc + 2;
}
template <typename In> inline uint32_t AND(Console& c, In in, uint32_t pc) {
    c.cpu.r[in.reg2()] = logic(c, c.cpu.r[in.reg2()] & c.cpu.r[in.reg1()]);
    return pc + 2;
}
template <typename In> inline uint32_t XOR(Console& c, In in, uint32_t pc) {
    c.cpu.r[in.reg2()] = logic(c, c.cpu.r[in.reg2()] ^ c.cpu.r[in.reg1()]);
    return pc + 2;
}
template <typename In> inline uint32_t NOT(Console& c, In in, uint32_t pc) {
    c.cpu.r[in.reg2()] = logic(c, ~c.cpu.r[in.reg1()]);
    return pc + 2;
}
template <typename In> inline uint32_t ORI(Console& c, In in, uint32_t pc) {
    c.cpu.r[in.reg2()] = logic(c, c.cpu.r[in.reg1()] | in.imm16());
    return pc + 4;
}
// The immediate is zero-extended, so bit 31 of the result, and S, are always clear.
template <typename In> inline uint32_t ANDI(Console& c, In in, uint32_t pc) {
    c.cpu.r[in.reg2()] = logic(c, c.cpu.r[in.reg1()] & in.imm16());
    return pc + 4;
}
template <typename In> inline uint32_t XORI(Console& c, In in, uint32_t pc) {
    c.cpu.r[in.reg2()] = logic(c, c.cpu.r[in.reg1()] ^ in.imm16());
    return pc + 4;
}

// ---- Shifts ---------------------------------------------------------------------------------

template <typename In> uint32_t SHL_reg(Console& c, In in, uint32_t pc) {
    c.cpu.r[in.reg2()] = shiftLeft(c, c.cpu.r[in.reg2()], c.cpu.r[in.reg1()] & 31);
    return pc + 2;
}
template <typename In> uint32_t SHR_reg(Console& c, In in, uint32_t pc) {
    c.cpu.r[in.reg2()] = shiftRight(c, c.cpu.r[in.reg2()], c.cpu.r[in.reg1()] & 31);
    return pc + 2;
}
template <typename In> uint32_t SAR_reg(Console& c, In in, uint32_t pc) {
    c.cpu.r[in.reg2()] = shiftArithmetic(c, c.cpu.r[in.reg2()], c.cpu.r[in.reg1()] & 31);
    return pc + 2;
}
template <typename In> uint32_t SHL_imm(Console& c, In in, uint32_t pc) {
    c.cpu.r[in.reg2()] = shiftLeft(c, c.cpu.r[in.reg2()], in.imm5());
    return pc + 2;
}
template <typename In> uint32_t SHR_imm(Console& c, In in, uint32_t pc) {
    c.cpu.r[in.reg2()] = shiftRight(c, c.cpu.r[in.reg2()], in.imm5());
    return pc + 2;
}
template <typename In> uint32_t SAR_imm(Console& c, In in, uint32_t pc) {
    c.cpu.r[in.reg2()] = shiftArithmetic(c, c.cpu.r[in.reg2()], in.imm5());
    return pc + 2;
}

// ---- Multiply and divide --------------------------------------------------------------------

template <typename In> inline uint32_t MUL(Console& c, In in, uint32_t pc) {
    const int64_t p = int64_t{static_cast<int32_t>(c.cpu.r[in.reg2()])} *
                      static_cast<int32_t>(c.cpu.r[in.reg1()]);
    const uint32_t high = static_cast<uint32_t>(static_cast<uint64_t>(p) >> 32);
    storeProduct(c, in.reg2(), static_cast<uint64_t>(p), high != 0 && high != 0xFFFFFFFF);
    return pc + 2;
}

template <typename In> inline uint32_t MULU(Console& c, In in, uint32_t pc) {
    const uint64_t p = uint64_t{c.cpu.r[in.reg2()]} * c.cpu.r[in.reg1()];
    storeProduct(c, in.reg2(), p, (p >> 32) != 0);
    return pc + 2;
}

// Division by zero changes no register or flag: the exception returns to the division.
[[gnu::noinline]] uint32_t divideByZero(Console& c, uint32_t pc) {
    return raiseFault(c, kDivideByZeroCode, kDivideByZeroHandler, pc);
}

inline uint32_t DIV(Console& c, Instruction in, uint32_t pc) {
    const uint32_t r1 = c.cpu.r[in.reg1()];
    const uint32_t r2 = c.cpu.r[in.reg2()];
    if (r1 == 0) [[unlikely]]
        return divideByZero(c, pc);
    if (r2 == 0x80000000 && r1 == 0xFFFFFFFF) {
        storeQuotient(c, in.reg2(), 0x80000000, 0, true);
        return pc + 2;
    }
    const int32_t q = static_cast<int32_t>(r2) / static_cast<int32_t>(r1);
    const int32_t m = static_cast<int32_t>(r2) % static_cast<int32_t>(r1);
    storeQuotient(c, in.reg2(), static_cast<uint32_t>(q), static_cast<uint32_t>(m), false);
    return pc + 2;
}

inline uint32_t DIVU(Console& c, Instruction in, uint32_t pc) {
    const uint32_t r1 = c.cpu.r[in.reg1()];
    const uint32_t r2 = c.cpu.r[in.reg2()];
    if (r1 == 0) [[unlikely]]
        return divideByZero(c, pc);
    storeQuotient(c, in.reg2(), r2 / r1, r2 % r1, false);
    return pc + 2;
}

// ---- Jumps and branches ---------------------------------------------------------------------

inline uint32_t JMP(Console& c, Instruction in, uint32_t) {
    return c.cpu.r[in.reg1()] & ~1u;
}
inline uint32_t JR(Console&, Instruction in, uint32_t pc) {
    return pc + (sext26(in.disp26()) & ~1u);
}
inline uint32_t JAL(Console& c, Instruction in, uint32_t pc) {
    c.cpu.r[31] = pc + 4;
    return pc + (sext26(in.disp26()) & ~1u);
}

// The conditional branches: one handler over the condition the branch tests.
template <uint32_t Condition> inline uint32_t BRANCH(Console& c, Instruction in, uint32_t pc) {
    return branchIf(c, conditionHolds(c, Condition), in, pc);
}

// ---- Loads, stores, inputs and outputs ------------------------------------------------------

// Work RAM and video memory take most data accesses. Both are plain storage, so they are
// reached here without a call; anything else goes to the bus with the place decoded here,
// by the bus's own decoder, inlined.

// The video and hardware registers are polled in tight loops: reached without the bus's
// second switch.
template <typename T> uint32_t readPlace(Console& c, Place place, uint32_t a) {
    if (place.area == Area::HardwareRegisters) return hardwareRead<sizeof(T)>(c, a);
    if (place.area == Area::VideoRegisters) return videoRegisterRead<sizeof(T)>(c, a);
    return readAt(c, place, a, sizeof(T));
}
template <typename T> void writePlace(Console& c, Place place, uint32_t a, T value) {
    if (place.area == Area::HardwareRegisters)
        hardwareWrite<sizeof(T)>(c, a, value);
    else if (place.area == Area::VideoRegisters)
        videoRegisterWrite<sizeof(T)>(c, a, value);
    else
        writeAt(c, place, a, sizeof(T), value);
}

// Work RAM as the decoder answers it (area 5, 64 KiB mirrored), tested on the address as
// the instruction forms it: most data accesses go there, and this way they need nothing
// of the decoder's.
inline bool inWorkRam(uint32_t address) {
    return (address & 0x07000000) == 0x05000000;
}
template <typename T> inline uint32_t workRamOffset(uint32_t address) {
    return busAddress(address, sizeof(T)) & (kWorkRamSize - 1);
}

// Work RAM and video memory answer a load or store directly, with no wait states and
// nothing else happening: the byte the access starts at there, or nullptr when it takes
// the bus.
template <typename T> inline uint8_t* directPlace(Console& c, uint32_t target) {
    if (inWorkRam(target)) [[likely]]
        return c.workRam + workRamOffset<T>(target);
    const Place place = decodeAddress(busAddress(target, sizeof(T)), c.imageSize);
    return place.area == Area::VideoMemory ? c.videoMemory + place.offset : nullptr;
}

// Loads: reg2 := the value, sign-extended for LD.B and LD.H. The bus path is a call of its
// own, so the direct path needs no registers saved; the direct path alone says whether it
// could take the access (the batch loop's runs use it so).
template <typename T, typename Extend, typename In>
[[gnu::noinline]] void loadThroughBus(Console& c, In in) {
    const uint32_t a = busAddress(address(c, in), sizeof(T));
    const Place place = decodeAddress(a, c.imageSize);
    c.clock.cycles += accessWaits(c.waits.WCR, place.area, sizeof(T));
    c.cpu.r[in.reg2()] =
        static_cast<uint32_t>(static_cast<Extend>(static_cast<T>(readPlace<T>(c, place, a))));
}
template <typename T, typename Extend, typename In> inline bool loadDirect(Console& c, In in) {
    const uint8_t* p = directPlace<T>(c, address(c, in));
    if (!p) return false;
    c.cpu.r[in.reg2()] = static_cast<uint32_t>(static_cast<Extend>(loadLE<T>(p)));
    return true;
}
template <typename T, typename Extend, typename In>
inline uint32_t load(Console& c, In in, uint32_t pc) {
    if (!loadDirect<T, Extend>(c, in)) [[unlikely]]
        loadThroughBus<T, Extend>(c, in);
    return pc + 4;
}

template <typename T, typename In> [[gnu::noinline]] void storeThroughBus(Console& c, In in) {
    const uint32_t a = busAddress(address(c, in), sizeof(T));
    const Place place = decodeAddress(a, c.imageSize);
    c.clock.cycles += accessWaits(c.waits.WCR, place.area, sizeof(T));
    writePlace<T>(c, place, a, static_cast<T>(c.cpu.r[in.reg2()]));
}
template <typename T, typename In> inline bool storeDirect(Console& c, In in) {
    uint8_t* p = directPlace<T>(c, address(c, in));
    if (!p) return false;
    storeLE<T>(p, static_cast<T>(c.cpu.r[in.reg2()]));
    return true;
}
template <typename T, typename In> inline uint32_t store(Console& c, In in, uint32_t pc) {
    if (!storeDirect<T>(c, in)) [[unlikely]]
        storeThroughBus<T>(c, in);
    return pc + 4;
}

// A plain memory access by decoding index, its width and extension from the instruction
// table's access column.
template <uint32_t Index> struct MemoryForm {
    static constexpr isa::Access kAccess = isa::kInstructions[Index].access;
    static_assert(kAccess != isa::Access::NONE, "a plain memory access");
    static constexpr bool kStores = kAccess >= isa::Access::STORE_8;
    static constexpr int kBytes =
        kAccess == isa::Access::LOAD_S8 || kAccess == isa::Access::LOAD_U8 ||
                kAccess == isa::Access::STORE_8
            ? 1
        : kAccess == isa::Access::LOAD_S16 || kAccess == isa::Access::LOAD_U16 ||
                kAccess == isa::Access::STORE_16
            ? 2
            : 4;
    using T = std::conditional_t<kBytes == 1, uint8_t,
                                 std::conditional_t<kBytes == 2, uint16_t, uint32_t>>;
    using Extend =
        std::conditional_t<kAccess == isa::Access::LOAD_S8, int8_t,
                           std::conditional_t<kAccess == isa::Access::LOAD_S16, int16_t, T>>;
};
// For the batch loop's runs: the access if work RAM or video memory takes it (false, with
// nothing done, if not), and the bus path on its own.
template <uint32_t Index, typename In> inline bool accessDirect(Console& c, In in) {
    using Form = MemoryForm<Index>;
    if constexpr (Form::kStores)
        return storeDirect<typename Form::T>(c, in);
    else
        return loadDirect<typename Form::T, typename Form::Extend>(c, in);
}
template <uint32_t Index, typename In> inline void accessThroughBus(Console& c, In in) {
    using Form = MemoryForm<Index>;
    if constexpr (Form::kStores)
        storeThroughBus<typename Form::T>(c, in);
    else
        loadThroughBus<typename Form::T, typename Form::Extend>(c, in);
}
// The whole instruction, as its handler.
template <uint32_t Index> inline uint32_t memoryAccess(Console& c, Instruction in, uint32_t pc) {
    using Form = MemoryForm<Index>;
    if constexpr (Form::kStores)
        return store<typename Form::T>(c, in, pc);
    else
        return load<typename Form::T, typename Form::Extend>(c, in, pc);
}

inline uint32_t LD_B(Console& c, Instruction in, uint32_t pc) {
    return memoryAccess<0x30>(c, in, pc);
}
inline uint32_t LD_H(Console& c, Instruction in, uint32_t pc) {
    return memoryAccess<0x31>(c, in, pc);
}
inline uint32_t LD_W(Console& c, Instruction in, uint32_t pc) {
    return memoryAccess<0x33>(c, in, pc);
}
inline uint32_t IN_B(Console& c, Instruction in, uint32_t pc) {
    return memoryAccess<0x38>(c, in, pc);
}
inline uint32_t IN_H(Console& c, Instruction in, uint32_t pc) {
    return memoryAccess<0x39>(c, in, pc);
}
inline uint32_t ST_B(Console& c, Instruction in, uint32_t pc) {
    return memoryAccess<0x34>(c, in, pc);
}
inline uint32_t ST_H(Console& c, Instruction in, uint32_t pc) {
    return memoryAccess<0x35>(c, in, pc);
}
inline uint32_t ST_W(Console& c, Instruction in, uint32_t pc) {
    return memoryAccess<0x37>(c, in, pc);
}

// Compare and exchange for interlock: the word at the address is compared with reg2 (flags
// as CMP sets them); when they are equal r30 goes to memory, otherwise the word is written
// back unchanged. Either way reg2 receives the word read.
[[gnu::noinline]] uint32_t CAXI(Console& c, Instruction in, uint32_t pc) {
    const uint32_t a = address(c, in);
    const uint32_t token = processorReadWord(c, a);
    const uint32_t exchange = c.cpu.r[30];
    const uint32_t difference = subtract(c, c.cpu.r[in.reg2()], token);
    processorWriteWord(c, a, difference == 0 ? exchange : token);
    c.cpu.r[in.reg2()] = token;
    return pc + 4;
}

} // namespace
