// The V810's registers and the flag state of a running batch.
#pragma once

#include <cstdint>
#include <string>

struct ProcessorState {
    uint32_t r[32];  // r0 always reads zero
    uint32_t PC;     // address of the instruction about to be fetched
    uint32_t sr[32]; // system-register slots as LDSR/STSR number them
};

// Z, S, OV and CY while a batch runs. Flag-setting instructions only store what the flags
// are made of, without reading PSW, and the branches test those parts. PSW bits 0-3 are
// written from them (saveFlags) wherever PSW is read as a whole: STSR of PSW, the timer
// step (an accepted interrupt saves PSW) and the end of the batch; they are read back
// (loadFlags) wherever PSW is written as a whole: LDSR of PSW, RETI and the batch start.
// Between batches PSW holds the flags and this copy is stale.
struct FlagState {
    uint32_t zero;     // Z is set while this is 0
    uint32_t sign;     // S is bit 31
    uint32_t overflow; // OV is bit 31
    uint32_t carry;    // CY is this, 0 or 1
};

// System-register slot numbers.
enum SystemRegister : int {
    EIPC = 0,
    EIPSW = 1,
    FEPC = 2,
    FEPSW = 3,
    ECR = 4,
    PSW = 5,
    PIR = 6,
    TKCW = 7,
    CHCW = 24,
    ADTRE = 25,
};

// PSW bits.
inline constexpr uint32_t PSW_Z = 1u << 0;
inline constexpr uint32_t PSW_S = 1u << 1;
inline constexpr uint32_t PSW_OV = 1u << 2;
inline constexpr uint32_t PSW_CY = 1u << 3;
// Floating-point status: sticky, set by the floating-point instructions, cleared by LDSR only.
inline constexpr uint32_t PSW_FPR = 1u << 4; // precision lost
inline constexpr uint32_t PSW_FUD = 1u << 5; // underflow
inline constexpr uint32_t PSW_FOV = 1u << 6; // overflow
inline constexpr uint32_t PSW_FZD = 1u << 7; // division by zero
inline constexpr uint32_t PSW_FIV = 1u << 8; // invalid operation
inline constexpr uint32_t PSW_FRO = 1u << 9; // reserved operand
inline constexpr uint32_t PSW_ID = 1u << 12;
inline constexpr uint32_t PSW_AE = 1u << 13; // address trap enable
inline constexpr uint32_t PSW_EP = 1u << 14;
inline constexpr uint32_t PSW_NP = 1u << 15;
inline constexpr int PSW_I_SHIFT = 16;
inline constexpr uint32_t PSW_I_MASK = 0xFu << PSW_I_SHIFT;

// The processor in a state file (see state_archive.h): r0-r31, PC, the system-register
// slots 0-31, then the deferred flags, 4 bytes each; then whether it is halted (1 byte),
// which older files lack (running).
template <class Archive>
void stateFields(Archive& a, ProcessorState& cpu, FlagState& flags, bool& halted) {
    for (uint32_t& r : cpu.r)
        a.u32(r);
    a.u32(cpu.PC);
    for (uint32_t& r : cpu.sr)
        a.u32(r);
    a.u32(flags.zero);
    a.u32(flags.sign);
    a.u32(flags.overflow);
    a.u32(flags.carry);
    a.check(cpu.r[0] == 0, [&] { return "r0 holds " + std::to_string(cpu.r[0]) + ", not 0"; });
    if constexpr (Archive::kReading) halted = false;
    a.appended([&] {
        uint8_t waiting = halted;
        a.u8(waiting);
        halted = waiting & 1;
    });
}
