// The V810 processor: decoding tables, instruction handlers and the batch loop.
#pragma once

#include <cstdint>

#include "core/console.h"
#include "core/instruction_table.h"

// One instruction as fetched: hw1 in the low half, hw2 in the high half (hw2 is fetched for
// every instruction and used only by the 32-bit formats). Handlers cut their operands out of
// it with the accessor of their format.
struct Instruction {
    uint32_t word;

    uint32_t hw1() const { return word & 0xFFFF; }
    uint32_t hw2() const { return word >> 16; }
    uint32_t reg1() const { return word & 31; }
    uint32_t reg2() const { return (word >> 5) & 31; }
    uint32_t imm5() const { return word & 31; }     // raw 5 bits (format 2)
    uint32_t disp9() const { return word & 0x1FE; } // format 4, bit 8 is the sign
    // format 8, bit 25 is the sign
    uint32_t disp26() const { return (word & 0x3FF) << 16 | word >> 16; }
    uint32_t imm16() const { return word >> 16; } // formats 16, 32, 64
    // The immediates as the handlers use them: imm5 and imm16 sign-extended, imm16 moved
    // to the high half.
    uint32_t simm5() const { return static_cast<uint32_t>(static_cast<int32_t>(word << 27) >> 27); }
    uint32_t simm16() const { return static_cast<uint32_t>(static_cast<int32_t>(word) >> 16); }
    uint32_t himm16() const { return word & 0xFFFF0000; }
    uint32_t fpSubOpcode() const { return word >> 26; }       // format 128
    uint32_t bitStringSubOpcode() const { return word & 31; } // format 256
};

// A handler gets the console it runs on, its instruction and the address it was fetched
// from, and returns the PC of the next instruction: its own address plus its format's step,
// or the target that a branch, jump or return chooses. Passing PC this way keeps it in a
// register for the whole batch; cpu.PC is brought up to date only where something outside
// the handlers looks at it.
using InstructionHandler = uint32_t (*)(Console& console, Instruction in, uint32_t pc);

extern const InstructionHandler instructionHandlers[isa::kInstructionCount];
extern const std::array<InstructionHandler, 16> fpHandlers;
extern const std::array<InstructionHandler, 16> bitStringHandlers;

// Exception cause codes as ECR records them, and the handler addresses they lead to.
inline constexpr uint32_t kDivideByZeroCode = 0xFF80;
inline constexpr uint32_t kDivideByZeroHandler = 0xFFFFFF80;
inline constexpr uint32_t kIllegalOpcodeCode = 0xFF90;
inline constexpr uint32_t kIllegalOpcodeHandler = 0xFFFFFF90;
inline constexpr uint32_t kTrapCode = 0xFFA0;        // plus the vector, 0-31
inline constexpr uint32_t kTrapHandler = 0xFFFFFFA0; // vectors 16-31 at 0xFFFFFFB0
inline constexpr uint32_t kDuplexedHandler = 0xFFFFFFD0;
// The floating-point exceptions share one handler and tell themselves apart by code.
inline constexpr uint32_t kFloatingPointHandler = 0xFFFFFF60;
inline constexpr uint32_t kReservedOperandCode = 0xFF60;
inline constexpr uint32_t kFloatOverflowCode = 0xFF64;
inline constexpr uint32_t kFloatDivideByZeroCode = 0xFF68;
inline constexpr uint32_t kInvalidOperationCode = 0xFF70;

// Exception entry as the V810 takes it, for exceptions and interrupts alike; returns the
// PC to go on at. PSW must hold the current flags (saveFlags first inside a batch).
// - NP clear, EP clear: EIPC := restorePc, EIPSW := PSW, ECR bits 0-15 := code, then EP
//   and ID set, AE cleared, and on to handler.
// - EP set (an exception inside an exception handler): a duplexed exception. FEPC :=
//   restorePc, FEPSW := PSW, ECR bits 16-31 := code, NP and ID set, AE cleared, and on to
//   0xFFFFFFD0 whatever the cause.
// - NP set: a fatal exception. The processor writes 0xFFFF0000 + code, PSW and restorePc
//   to the words at 0x00000000, 4 and 8 and stops until reset; here it stays at pc, the
//   instruction that raised it, so the program goes no further.
// Interrupts are masked while EP or NP is set and never reach the last two cases.
uint32_t enterException(Console& console, uint32_t code, uint32_t handler, uint32_t restorePc,
                        uint32_t pc);

// Takes the highest request the processor accepts now, before the instruction at pc (or,
// halted, the one after HALT): the interrupt's entry saves pc and PSW, sets PSW.I to the
// level + 1, and wakes a halted processor. Returns the PC to go on at. The flag state of a
// running batch must be live.
uint32_t takeInterrupt(Console& console, uint32_t pc);
// The interrupt event: the look taken, with cpu.PC the next instruction's address.
void interruptDue(Console& console);

// The decoding index of a first halfword: the branch group (bits 13-15 = 100) uses 7 bits.
constexpr uint32_t opcodeIndex(uint32_t hw1) {
    return (hw1 >> 13) == 4 ? hw1 >> 9 : hw1 >> 10;
}

// Runs count instructions (none when count <= 0) one at a time under the console's clock
// rule: the plain interpreter, for tests and a debugger's step. The chips' events fall due
// as the clock passes them; a halted processor lets one clock pass for each count. The
// running frame keeps its end. Returns the instructions run.
uint64_t stepInstructions(Console& console, int count);
// Runs instructions until `clocks` more clocks have passed (the last may run over), the way
// a frame runs them, decoded runs and all. The running frame keeps its end. Returns the
// instructions run.
uint64_t runClocks(Console& console, uint64_t clocks);
