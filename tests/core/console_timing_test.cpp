// Console time: every instruction charged its V810 execution clocks, frames of 400,000
// clocks, the timer stepping once per 100 us (2,000 clocks) or 20 us (400). Instruction
// frames stay as they were: 8000 instructions a frame, one timer step per instruction.
#include <cstdlib>

#include "core/cycles.h"
#include "cpu_harness.h"
#include "host/runner/emulation.h"

namespace cpu_test {
namespace {

// Counts loop rounds while the video interrupt (every frame step) logs the timer count
// and the round count into work RAM: word pairs from 0x05000100.
const char* const kLoggingProgram = R"(
LOG     = 0x05000100
start:  movw 0x02000000, r10          ; hardware registers
        movea 0xFF, r0, r11
        st.b r11, 0x18[r10]           ; TLR
        st.b r11, 0x1C[r10]           ; THR
        movea TCR_VALUE, r0, r11
        st.b r11, 0x20[r10]           ; TCR: count at the rate under test
        movw LOG, r20
        movw 0x05000000, r21          ; scratch for the loop's load and store
        mov r0, r12
        movw 0x0005F800, r11
        mov r11, r25                  ; before INTENB: a pending request is taken at once
        mov 8, r13
        st.h r13, 0x02[r11]           ; INTENB: the frame step's video interrupt
; One round: ld.w 5, st.w 4, mul 13, add 1, cmp 1, be (falls through) 1, br (taken) 3.
loop:   ld.w 0[r21], r13
        st.w r13, 4[r21]
        mul r14, r15
        add 1, r12
        cmp r0, r12
        be loop
        br loop

; The video interrupt: movw 2, jmp 3, in.b 5, in.b 5, shl 1, or 1, st.w 4, st.w 4, addi 1,
; ld.h 5, st.h 4 (INTCLR what INTPND holds), reti 10.
video:  in.b 0x18[r10], r22
        in.b 0x1C[r10], r23
        shl 8, r23
        or r23, r22
        st.w r22, 0[r20]
        st.w r12, 4[r20]
        addi 8, r20, r20
        ld.h 0x00[r25], r24
        st.h r24, 0x04[r25]
        reti

        .org 0xFFFFFE40
        movw video, r1
        jmp [r1]
)";

constexpr uint32_t kRoundCycles = 5 + 4 + 13 + 1 + 1 + 1 + 3;
// The interrupt's entry counts with the handler.
constexpr uint32_t kHandlerCycles =
    kExceptionEntryCycles + 2 + 3 + 5 + 5 + 1 + 1 + 4 + 4 + 1 + 5 + 4 + 10;

class ConsoleTiming : public CpuTest {
  protected:
    // Runs the program for `frames` frame steps after the start-up run; the log entries.
    struct Entry {
        uint32_t timer;
        uint32_t rounds;
    };
    std::vector<Entry> run(int timing, uint8_t tcr, int frames) {
        std::string source = kLoggingProgram;
        source.replace(source.find("TCR_VALUE"), 9, std::to_string(tcr));
        load(source);
        runFrames(static_cast<uint32_t>(frames), timing == 1);
        std::vector<Entry> log;
        for (int i = 0; i < frames; ++i)
            log.push_back({readWord(0x05000100 + 8 * i), readWord(0x05000104 + 8 * i)});
        return log;
    }
};

TEST_F(ConsoleTiming, TimerFallsByItsRatePerFrameBetweenVideoInterrupts) {
    struct Case {
        int timing;
        uint8_t tcr;
        uint32_t perFrame;
    } cases[] = {
        {1, 0x01, 200},  // 100 us steps: 20 ms / 100 us
        {1, 0x11, 1000}, // TCR bit 4: 20 us steps
        {0, 0x01, 200},  // a flat 50 clocks an instruction: the timer keeps console time
        {0, 0x11, 1000},
    };
    for (const Case& c : cases) {
        const std::vector<Entry> log = run(c.timing, c.tcr, 7);
        // The interrupt is taken at the first instruction boundary after the frame's end,
        // so a single frame may see one step more or less; six frames add up exactly.
        for (int i = 1; i < 7; ++i) {
            const int fall = static_cast<int>((log[i - 1].timer - log[i].timer) & 0xFFFF);
            EXPECT_LE(std::abs(fall - static_cast<int>(c.perFrame)), 1)
                << "Timing " << c.timing << " TCR " << int(c.tcr) << " frame " << i;
        }
        const int fall = static_cast<int>((log[0].timer - log[6].timer) & 0xFFFF);
        EXPECT_LE(std::abs(fall - 6 * static_cast<int>(c.perFrame)), 1)
            << "Timing " << c.timing << " TCR " << int(c.tcr);
    }
}

TEST_F(ConsoleTiming, LoopRoundsPerFrameFollowTheDocumentedClocks) {
    const std::vector<Entry> log = run(1, 0x01, 12);
    // Ten frames between the 2nd and the 12th interrupt: all but the handler's clocks go
    // to the loop. Where a round straddles an interrupt decides the last one either way.
    const uint32_t expected = 10 * (kCyclesPerFrame - kHandlerCycles) / kRoundCycles;
    const uint32_t rounds = log[11].rounds - log[1].rounds;
    EXPECT_GE(rounds + 1, expected);
    EXPECT_LE(rounds, expected + 1);
    // A frame of a taken branch charged 1 instead of 3 would give 10 % more rounds.
    EXPECT_EQ(expected, 142835u);
}

TEST_F(ConsoleTiming, InstructionFramesCountInstructionsAsBefore) {
    const std::vector<Entry> log = run(0, 0x01, 12);
    // 8000 instructions a frame, 13 of them the handler's, 7 per round.
    const uint32_t rounds = log[11].rounds - log[1].rounds;
    const uint32_t expected = 10 * (8000 - 13) / 7;
    EXPECT_GE(rounds + 1, expected);
    EXPECT_LE(rounds, expected + 1);
}

TEST_F(ConsoleTiming, InstructionsAreChargedTheirClocks) {
    // Each program runs as the whole start-up frame from a fresh clock; the clock then
    // stands this many cycles past the end of a frame that the program's own loop fills.
    struct Case {
        const char* code; // runs once, then the program spins on "end: br end"
        uint32_t cycles;
    } cases[] = {
        {"mov r1, r2", 1},
        {"ld.w 0[r0], r2", 5},
        {"st.w r2, 0x100[r3]", 4},
        {"in.b 0[r0], r2", 5},
        {"mul r1, r2", 13},
        {"mulu r1, r2", 13},
        {"div r1, r2", 38},
        {"divu r1, r2", 36},
        {"ldsr r1, eipc", 8},
        {"stsr psw, r2", 8},
        {"be end", 1},  // Z clear: falls through
        {"bne end", 3}, // taken
        {"jr end", 3},
        // Floating point: the upper end of the manual's range. Zeros: the integers in r1
        // and r2 would be reserved operands.
        {"addf.s r0, r0", 28},
        {"xb r2", 6},
        {"xh r2", 1},
        {"rev r1, r2", 22},
        {"mpyhw r1, r2", 9},
        {"caxi 0[r3], r2", 26},
        {"setf z, r2", 1},
        {"nop", 1},
        // The cartridge's 16-bit bus: two waits a transfer after a reset, one once WCR
        // bit 0 (ROM) or bit 1 (RAM) is set; a word is two transfers.
        {"movw 0x07000000, r4\n ld.w 0[r4], r2", 2 + 5 + 2 * 2},
        {"movw 0x07000000, r4\n ld.b 0[r4], r2", 2 + 5 + 2},
        {"movw 0x06000000, r4\n st.h r2, 0[r4]", 2 + 4 + 2},
        {"movw 0x02000000, r4\n st.b r1, 0x24[r4]\n movw 0x07000000, r4\n ld.w 0[r4], r2",
         2 + 4 + 2 + 5 + 2 * 1},
        {"movw 0x02000000, r4\n st.b r1, 0x24[r4]\n movw 0x06000000, r4\n st.w r2, 0[r4]",
         2 + 4 + 2 + 4 + 2 * 2},
        {"movw 0x02000000, r4\n mov 2, r5\n st.b r5, 0x24[r4]\n movw 0x06000000, r4\n"
         " ld.h 0[r4], r2",
         2 + 1 + 4 + 2 + 5 + 1},
        // Instructions whose data the bus moves pay the same waits: CAXI's read and write,
        // a bit string's source word read from cartridge RAM.
        {"movw 0x06000000, r4\n caxi 0[r4], r2", 2 + 26 + 2 * 2 + 2 * 2},
        {"movw 0x06000000, r30\n mov 0, r27\n mov 0, r26\n mov 8, r28\n"
         " movw 0x05000100, r29\n movbsu",
         2 + 1 + 1 + 1 + 2 + kBitOperationSetupCycles + kBitOperationSourceWordCycles + 2 * 2 +
             kBitOperationDestinationWordCycles},
        // Faults: the instruction's clocks, then the entry; the handler jumps to the end.
        {"div r0, r2\n .org 0xFFFFFF80\n jr end", 38 + kExceptionEntryCycles + 3},
        {"trap 1\n .org 0xFFFFFFA0\n jr end", 15 + 3},
    };
    for (const Case& c : cases) {
        load(std::string("start: movw 0x05000000, r3\n mov 1, r1\n mov 1, r2\n cmp r0, r1\n") +
             c.code + "\nend: br end\n");
        consoleClock.restart();
        // One instruction per call: frames that end as soon as anything has run.
        const uint32_t target = symbol("end");
        for (int guard = 0; cpu.PC != target && guard < 20; ++guard) {
            consoleClock.setFrameEnd(consoleClock.cycles + 1);
            executeFrameCycles();
        }
        ASSERT_EQ(cpu.PC, target) << c.code;
        // movw is movhi + movea (2), mov 1, mov 1, cmp 1: 5 clocks before the instruction.
        EXPECT_EQ(consoleClock.cycles - 5, c.cycles) << c.code;
    }
}

// A hardware read of the keypad (SCR: HW-Si with the interrupt inhibited) keeps S-Stat set
// while it runs; the program polls it, then finds the buttons in SDLR and SDHR.
TEST_F(ConsoleTiming, KeypadHardwareReadIsBusyForItsClocks) {
    load(R"(
start:  movw 0x02000000, r10
        mov 0, r12
        movea 0x84, r0, r11
        st.b r11, 0x28[r10]           ; SCR: hardware read, keypad interrupt off
poll:   in.b 0x28[r10], r13           ; 5
        add 1, r12                    ; 1
        andi 2, r13, r13              ; 1: S-Stat
        bne poll                      ; 3 taken
        in.b 0x10[r10], r14           ; SDLR
        in.b 0x14[r10], r15           ; SDHR
end:    br end
)");
    keypadInput.padButtons = [] { return uint16_t{0x1004}; }; // Start and A held
    cpu.sr[PSW] = PSW_ID; // the press's interrupt is not under test
    runFrames(1);
    // A read every 10 clocks sees it busy; the first read that finds it done ends the loop.
    EXPECT_GE(cpu.r[12], kKeypadReadCycles / 10);
    EXPECT_LE(cpu.r[12], kKeypadReadCycles / 10 + 1);
    EXPECT_EQ(cpu.r[15] << 8 | cpu.r[14], uint32_t{::readKeypad(console)});
    EXPECT_EQ(::readKeypad(console), 0x1006);
}

} // namespace
} // namespace cpu_test
