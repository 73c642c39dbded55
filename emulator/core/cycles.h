// Console time: the V810 runs at 20 MHz and every instruction costs the execution clocks
// the V810 architecture manual gives for it. Used by console timing only; instruction
// frames count instructions.
#pragma once

#include <array>
#include <cstdint>

inline constexpr uint32_t kCyclesPerSecond = 20'000'000;
// The display refreshes at 50 Hz: one frame is 20 ms.
inline constexpr uint32_t kCyclesPerFrame = kCyclesPerSecond / 50; // 400,000
// The timer counts down once per 100 us, or once per 20 us while TCR bit 4 is set.
inline constexpr uint32_t kTimerCyclesSlow = kCyclesPerSecond / 10'000; // 2,000
inline constexpr uint32_t kTimerCyclesFast = kCyclesPerSecond / 50'000; // 400

// A conditional branch costs 1 clock when it falls through and 3 when it is taken; the
// instruction table holds the first, the loop adds the difference on its taken path. Every
// instruction's own clocks are in the instruction table (instructions.def).
inline constexpr uint32_t kTakenBranchExtraCycles = 2;

// Entering an exception handler: the manual's count for TRAP, whose execution is that
// entry. Interrupts and the exceptions an instruction raises (illegal opcode, division by
// zero, floating point) take the same entry after the instruction's own clocks.
inline constexpr uint32_t kExceptionEntryCycles = 15;

// Wait states of one 16-bit transfer on the cartridge's bus, as WCR selects them: bit 0
// gives the ROM one wait instead of two, bit 1 the same to the cartridge's RAM and its
// expansion area. A word takes two transfers.
inline constexpr uint32_t kCartridgeWaitsSlow = 2;
inline constexpr uint32_t kCartridgeWaitsFast = 1;

// A hardware read of the keypad shifts its 16 bits in serially; SCR's S-Stat reads 1
// meanwhile. The documents at hand give no figure: 2 us a bit is assumed.
inline constexpr uint32_t kKeypadReadCycles = 640;

// Bit strings run for as long as their data needs: a setup, then a number of clocks for
// each word they go through. A search reads each word once; an operation reads the source
// word, reads the destination word and writes it back.
inline constexpr uint32_t kBitSearchSetupCycles = 13;
inline constexpr uint32_t kBitSearchWordCycles = 5;
inline constexpr uint32_t kBitOperationSetupCycles = 20;
inline constexpr uint32_t kBitOperationSourceWordCycles = 5;
inline constexpr uint32_t kBitOperationDestinationWordCycles = 9;

// The console's clock and its event scheduler. Every chip that acts at a point in time
// (the frame's end, the timer's step to zero, a look at the interrupt requests, the video
// unit's next step) keeps the clock of its next action in `at`; the processor loop compares the
// clock with nextEvent, the earliest of them, once per instruction and calls the chips only
// when one is due. The sound unit needs no event: it is caught up to the clock when one of
// its registers is written and at the frame's end.
// Under instruction frames a clock is one instruction, so the same scheduler runs both.
enum ClockEvent : uint8_t {
    kEventFrameEnd,
    kEventTimer,
    kEventInterrupt,
    kEventVideo,
    kEventCount
};
inline constexpr uint64_t kNever = ~uint64_t{0};

struct ConsoleClock {
    uint64_t cycles = 0;    // clocks run
    uint64_t nextEvent = 0; // the earliest of `at`
    uint64_t at[kEventCount] = {0, kNever, kNever, kNever};
    uint64_t nextTimerStep = 0;     // the clock of the timer's next step while it counts
    uint64_t keypadReadEnd = 0;     // a hardware read of the keypad runs until this clock
    bool instructionFrames = false; // a clock is one instruction, whatever it costs
    bool inInstruction = false;     // a handler runs: `cycles` is its first clock

    void schedule(ClockEvent event, uint64_t when) {
        at[event] = when;
        nextEvent = at[0];
        for (int e = 1; e < kEventCount; ++e)
            if (at[e] < nextEvent) nextEvent = at[e];
    }
};

struct Console;

// Runs instructions until the running frame's end has come (the last instruction may run
// over; under console time the next frame is that much shorter). Returns the instructions
// run.
uint64_t executeFrameCycles(Console& console);
// Starts the next frame of console time: it ends kCyclesPerFrame after the last one.
void beginFrameCycles(Console& console);
// Console time starts a fresh frame from the current cycle (emulation is starting).
void restartConsoleClock(Console& console);
