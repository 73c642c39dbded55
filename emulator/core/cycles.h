// Console time: the V810 runs at 20 MHz and every instruction costs the execution clocks
// the V810 architecture manual gives for it. Every chip runs on this time; the "Timing" 0
// rule only changes what an instruction is charged (see kRuleClocksPerInstruction).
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

// "Timing" 0, kept for settings and command lines that name it: every instruction is charged
// 50 clocks, whatever it costs (8000 instructions make a 400,000-clock frame). Handlers'
// own clocks (wait states, bit strings, operand-dependent counts) are not charged then.
inline constexpr uint32_t kRuleClocksPerInstruction = 50;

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
// (the timer's step to zero, the video unit's next step, a look at the interrupt requests)
// adds an event with its callback when the console is made and keeps the clock of its next
// action there; the processor loop compares the clock with nextEvent, the earliest of them
// and of the frame's end, once per instruction, and calls the chips only when one is due.
// The sound unit needs no event: it is caught up to the clock when one of its registers is
// written and at the frame's end.
inline constexpr uint64_t kNever = ~uint64_t{0};

struct Console;
using EventCallback = void (*)(Console&);
using EventId = uint8_t;

struct ConsoleClock {
    static constexpr int kMaxEvents = 8;
    struct Event {
        uint64_t at = kNever;
        EventCallback due = nullptr;
        const char* owner = nullptr; // the chip, for a reader of the list
    };

    uint64_t cycles = 0;    // clocks run
    uint64_t nextEvent = 0; // the earliest of frameEnd and the events' clocks
    uint64_t frameEnd = 0;  // the running frame ends here: the loop's stop, no chip's event
    std::array<Event, kMaxEvents> events{};
    uint8_t eventCount = 0;
    bool inInstruction = false; // a handler runs: `cycles` is its first clock

    // Time from 0 with nothing scheduled; the chips keep their events.
    void restart() {
        const auto kept = events;
        const uint8_t count = eventCount;
        *this = ConsoleClock{};
        events = kept;
        eventCount = count;
        for (int e = 0; e < eventCount; ++e)
            events[e].at = kNever;
    }
    // A chip's event, not due until it is scheduled.
    EventId addEvent(const char* owner, EventCallback due) {
        events[eventCount] = {kNever, due, owner};
        return eventCount++;
    }
    uint64_t at(EventId event) const { return events[event].at; }
    void schedule(EventId event, uint64_t when) {
        events[event].at = when;
        findNext();
    }
    void setFrameEnd(uint64_t when) {
        frameEnd = when;
        findNext();
    }
    // Calls every chip whose event is due, in the order the events were added.
    void dispatch(Console& console) {
        for (int e = 0; e < eventCount; ++e)
            if (events[e].at <= cycles) events[e].due(console);
    }

  private:
    void findNext() {
        nextEvent = frameEnd;
        for (int e = 0; e < eventCount; ++e)
            if (events[e].at < nextEvent) nextEvent = events[e].at;
    }
};

// Runs instructions until the running frame's end has come (the last instruction may run
// over; the next frame is that much shorter). Returns the instructions run.
uint64_t executeFrameCycles(Console& console);
// Starts the next frame: it ends kCyclesPerFrame after the last one.
void beginFrameCycles(Console& console);
// A fresh frame from the current cycle (emulation is starting).
void restartConsoleClock(Console& console);
