// Behaviour that only shows inside one long batch: flags and PC as other parts of the
// machine see them in the middle of a batch, and fetches at the edge of a memory area.
#include <algorithm>
#include <iterator>
#include <vector>

#include "cpu_harness.h"

namespace cpu_test {
namespace {

class CpuBatch : public CpuTest {};

TEST_F(CpuBatch, TimerInterruptSavesTheFlagsOfTheInstructionBefore) {
    load(R"(
start:  cmp r1, r0          ; 0 - 1: S and CY
next:   br next
        .org 0xFFFFFE10
timer:  stsr eipsw, r20
        stsr psw, r21
spin:   br spin
)");
    cpu.r[1] = 1;
    timer.THR = 0;
    timer.TLR = 2;
    writeByte(0x02000020, 0x09); // count, interrupt at zero
    runClocks(10000);            // one run: the interrupt comes after cmp, before br
    EXPECT_EQ(cpu.r[20] & kFlagBits, PSW_S | PSW_CY);
    EXPECT_EQ(cpu.sr[EIPSW] & kFlagBits, PSW_S | PSW_CY);
    EXPECT_EQ(cpu.sr[EIPC], symbol("next"));
    EXPECT_EQ(cpu.r[21] & (PSW_EP | PSW_ID | kFlagBits), PSW_EP | PSW_ID | PSW_S | PSW_CY);
}

TEST_F(CpuBatch, StsrAndLdsrOfPswInsideABatch) {
    load(R"(
start:  cmp r1, r2          ; equal: Z
        stsr psw, r10
        add r1, r2          ; 0x80000000 + 0x80000000: Z, OV, CY
        stsr psw, r11
        movea 0x0002, r0, r5
        ldsr r5, psw        ; S alone
        bn negative         ; branches on the flag just loaded
        br end
negative:
        movea 1, r0, r12
        stsr psw, r13
end:    br end
)");
    cpu.r[1] = cpu.r[2] = 0x80000000;
    runClocks(400);
    EXPECT_EQ(cpu.r[10] & kFlagBits, PSW_Z);
    EXPECT_EQ(cpu.r[11] & kFlagBits, PSW_Z | PSW_OV | PSW_CY);
    EXPECT_EQ(cpu.r[12], 1u);
    EXPECT_EQ(cpu.r[13] & kFlagBits, PSW_S);
    EXPECT_EQ(cpu.sr[PSW] & kFlagBits, PSW_S);
}

TEST_F(CpuBatch, FetchesWrapAtTheEndOfWorkRam) {
    load("start: br start\n");
    // movea 0x1234, r0, r5 with its second halfword at the start of work RAM (work RAM
    // mirrors every 64 KiB), then a branch to itself.
    writeHalfword(0x0500FFFE, 0xA0A0); // movea: opcode 0x28, reg2 5, reg1 0
    writeHalfword(0x05000000, 0x1234);
    writeHalfword(0x05000002, 0x45 << 9); // br with displacement 0
    cpu.PC = 0x0500FFFE;
    stepInstructions(10);
    EXPECT_EQ(cpu.r[5], 0x1234u);
    EXPECT_EQ(cpu.PC, 0x05010002u); // the branch, read through the 64 KiB mirror
}

// The bus clears bit 0 of a fetch address, so an odd PC runs the instruction at the even
// address below and steps on from odd addresses, in the image and in work RAM alike.
TEST_F(CpuBatch, AnOddPcFetchesTheInstructionBelowIt) {
    load("start: movea 0x1234, r0, r5\n add 1, r6\nend: br end\n");
    // The same two instructions in work RAM.
    writeHalfword(0x05000100, 0xA0A0); // movea 0x1234, r0, r5
    writeHalfword(0x05000102, 0x1234);
    writeHalfword(0x05000104, 0x44C1); // add 1, r6
    for (const uint32_t first : {0x07000000u, 0x05000100u}) {
        SCOPED_TRACE(first);
        cpu.r[5] = cpu.r[6] = 0;
        cpu.PC = first + 1;
        stepInstructions(2);
        EXPECT_EQ(cpu.r[5], 0x1234u);
        EXPECT_EQ(cpu.r[6], 1u);
        EXPECT_EQ(cpu.PC, first + 7);
    }
}

// Straight runs of instructions in the image run without a look at the clock between
// them. Whatever runs that way must leave exactly what the same instructions leave one
// batch of one instruction at a time: every register-to-register, immediate and memory
// form, r0 as a destination, loads and stores that miss work RAM (video memory, the timer,
// the image with its wait states), and a timer interrupt that falls inside a run.
TEST_F(CpuBatch, LongBatchesMatchSingleSteps) {
    const std::string program = R"(
start:  movhi 0x0500, r0, r10       ; work RAM
        movhi 0x0002, r0, r11       ; a map segment in video memory
        movhi 0x0200, r0, r12       ; hardware
        movhi 0x0700, r0, r31       ; the image
        movea 0x0600, r10, r13      ; where the interrupt records EIPC and EIPSW
        movea 9, r0, r20
        st.b r20, 0x18[r12]         ; TLR
        st.b r0, 0x1C[r12]          ; THR
        movea 0x19, r0, r21
        st.b r21, 0x20[r12]         ; TCR: count every 20 us, interrupt at zero
        movea 0x1D, r0, r21         ; the same with Z-Stat-Clr
        movea 0x55, r0, r1
        movhi 0x8000, r0, r2
        movea 0x40, r0, r6
loop:   mov r1, r3
        add r2, r3
        setf c, r14
        setf v, r15
        sub r1, r3
        setf s, r16
        cmp r3, r2
        setf z, r17
        shl r6, r3
        shr r14, r3
        sar r15, r3
        mul r1, r3
        mulu r1, r3
        or r1, r4
        and r3, r4
        xor r2, r4
        not r4, r5
        mov -3, r7
        add r1, r7
        add 9, r7
        cmp -16, r7
        setf lt, r18
        shl 3, r7
        shr 1, r7
        sar 2, r7
        movea -200, r7, r8
        addi 0x7FFF, r8, r8
        ori 0xF0F0, r8, r9
        andi 0x0FF0, r9, r9
        xori 0x1234, r9, r9
        movhi 0x1234, r9, r9
        add r3, r0                  ; r0 as a destination
        movea 5, r1, r0
        add r0, r5
        st.w r3, 0[r10]
        st.h r4, 4[r10]
        st.b r5, 6[r10]
        ld.w 0[r10], r22
        ld.h 4[r10], r23
        ld.b 6[r10], r24
        in.h 4[r10], r25
        in.b 6[r10], r26
        out.w r9, 8[r10]
        out.h r7, 12[r10]
        out.b r8, 14[r10]
        in.w 8[r10], r27
        st.h r3, 0[r11]             ; video memory
        ld.h 0[r11], r28
        ld.b 0x1C[r12], r29         ; THR, through the bus
        ld.h 2[r31], r30            ; the image, with its wait states
        add r30, r2
        ld.w 8[r10], r0
        or r0, r5                   ; r0 still reads zero
        add r27, r1
        xor r3, r2
        add r24, r2
        add 4, r10
        add 2, r11
        add -1, r6
        bne loop
        movea 0x40, r0, r6
        movhi 0x0500, r0, r10
        br loop
handler:
        stsr eipc, r19
        st.w r19, 0[r13]
        stsr eipsw, r19
        st.w r19, 4[r13]
        add 8, r13
        st.b r20, 0x18[r12]
        st.b r21, 0x20[r12]
        reti
        .org 0xFFFFFE10
        movw handler, r19
        jmp [r19]
)";
    // Under either clock rule (each instruction its own clocks, or a flat 50), one run of
    // kClocks against steps of one instruction up to the same clock.
    constexpr uint64_t kClocks = 40000;
    struct Outcome {
        ProcessorState cpu;
        std::vector<uint8_t> workRam;
        uint16_t video;
        uint64_t executed = 0;
        uint64_t clocks = 0;
    };
    auto run = [&](bool ownClocks, bool oneAtATime) {
        load(program);
        console.options.consoleTiming = ownClocks;
        // A reset keeps the registers and work RAM: both runs start from nothing.
        std::fill(std::begin(cpu.r), std::end(cpu.r), 0u);
        std::fill_n(console.workRam, kWorkRamSize, uint8_t{0});
        Outcome out;
        consoleClock.restart(); // counts from 0
        if (oneAtATime) {
            while (consoleClock.cycles < kClocks)
                out.executed += stepInstructions(1);
        } else {
            out.executed = runClocks(kClocks);
        }
        out.cpu = cpu;
        out.workRam.assign(console.workRam, console.workRam + kWorkRamSize);
        out.video = readHalfword(0x00020000);
        out.clocks = consoleClock.cycles;
        return out;
    };
    for (const bool ownClocks : {false, true}) {
        SCOPED_TRACE(ownClocks ? "own clocks" : "a flat 50 clocks");
        const Outcome steps = run(ownClocks, true);
        const Outcome batch = run(ownClocks, false);
        EXPECT_NE(readWord(0x05000608), 0u) << "the timer interrupt came twice";
        for (int i = 0; i < 32; ++i)
            EXPECT_EQ(batch.cpu.r[i], steps.cpu.r[i]) << "r" << i;
        EXPECT_EQ(batch.cpu.PC, steps.cpu.PC);
        EXPECT_EQ(batch.cpu.sr[PSW], steps.cpu.sr[PSW]);
        EXPECT_EQ(batch.cpu.sr[EIPC], steps.cpu.sr[EIPC]);
        EXPECT_TRUE(batch.workRam == steps.workRam);
        EXPECT_EQ(batch.video, steps.video);
        EXPECT_EQ(batch.executed, steps.executed);
        EXPECT_EQ(batch.clocks, steps.clocks);
    }
}

} // namespace
} // namespace cpu_test
