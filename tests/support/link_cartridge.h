// A homebrew-style cartridge that finds its partner over the link cable and trades four
// bytes with it, the way VUEngine-Core's communication manager meets its partner: a console
// that looks at COMCNT and finds it released is alone so far and waits as slave, pulling
// COMCNT low when it is ready for the master's clock; one that finds it pulled low becomes
// master and clocks each byte once the slave is ready. Two builds of the source differ only
// in their number (`id`), which staggers the look at COMCNT (build 1 looks first and becomes
// slave when both start together) and gives the bytes each sends: id * 16 + 0..3. The end of
// each transfer comes as the link interrupt, which the program waits for with HALT.
//
// Work RAM afterwards: 0x05000004 the role (1 master, 2 slave), 0x05000008 the bytes traded,
// 0x05000010-13 the bytes received, 0x05000014-17 what CCR read while each transfer ran
// (C-Stat set: bit 1). Then the display shows a bar in the left eye's column 10 * role,
// rows 0-7.
#pragma once

#include <string>
#include <vector>

#include "v810_assembler.h"

namespace link_cartridge {

inline std::string source(int id) {
    return R"(
        .image 0x10000
        ID = )" +
           std::to_string(id) +
           R"(
        LOOK = )" +
           std::to_string(id == 1 ? 100 : 20000) +
           R"(
        .org 0x07000000
start:  ldsr r0, psw                ; interrupts on
        movw 0x05000000, r10        ; work RAM
        movw 0x02000000, r11        ; hardware registers
        movea 0xFF, r0, r1
        st.b r1, 4[r11]             ; CCSR: COMCNT released, its interrupt off
        movea 0x80, r0, r1
        st.b r1, 0[r11]             ; CCR: nothing started
        st.w r0, 0[r10]
        st.w r0, 8[r10]
        movea LOOK, r0, r2
stagger: add -1, r2
        bne stagger
        ld.b 4[r11], r1
        andi 1, r1, r1
        be master                   ; COMCNT low: a slave waits

slave:  movea 2, r0, r1
        st.w r1, 4[r10]
        mov r0, r5
s_next: movea ID * 16, r5, r1
        st.b r1, 8[r11]             ; CDTR
        st.w r0, 0[r10]
        movea 0x14, r0, r1
        st.b r1, 0[r11]             ; CCR: the partner's clock, start
        movea 0xFD, r0, r1
        st.b r1, 4[r11]             ; CCSR: pull COMCNT low, ready
        jal stat
s_wait: halt
        ld.w 0[r10], r1
        cmp 0, r1
        be s_wait
        movea 0xFF, r0, r1
        st.b r1, 4[r11]             ; release COMCNT: busy
        jal keep
        movea 30000, r0, r2         ; long enough for the master to see COMCNT released
s_gap:  add -1, r2
        bne s_gap
        add 1, r5
        cmp 4, r5
        bne s_next
        br done

master: movea 1, r0, r1
        st.w r1, 4[r10]
        mov r0, r5
m_next: ld.b 4[r11], r1             ; wait for the slave to pull COMCNT low
        andi 1, r1, r1
        bne m_next
        movea ID * 16, r5, r1
        st.b r1, 8[r11]             ; CDTR
        st.w r0, 0[r10]
        movea 0x04, r0, r1
        st.b r1, 0[r11]             ; CCR: own clock, start
        jal stat
m_wait: halt
        ld.w 0[r10], r1
        cmp 0, r1
        be m_wait
        jal keep
m_busy: ld.b 4[r11], r1             ; the slave releases COMCNT once it has its byte
        andi 1, r1, r1
        be m_busy
        add 1, r5
        cmp 4, r5
        bne m_next

done:   st.w r5, 8[r10]
        ld.w 4[r10], r6             ; the role lights column 10 * role, rows 0-7
        movea 640, r0, r7
        mul r6, r7
        movw 0x0005F800, r12
        movea 0x20, r0, r1
        st.h r1, 0x24[r12]          ; BRTA
        st.h r1, 0x26[r12]          ; BRTB
        st.h r1, 0x28[r12]          ; BRTC
        movea 0x0302, r0, r1
        st.h r1, 0x22[r12]          ; DPCTRL: DISP, RE, SYNCE
        movea -1, r0, r1
        st.h r1, 0[r7]              ; left frame buffer 0
        movw 0x8000, r8
        add r8, r7
        st.h r1, 0[r7]              ; left frame buffer 1
idle:   br idle

stat:   ld.b 0[r11], r1             ; CCR while the transfer runs or waits
        movea 0x14, r5, r2
        add r10, r2
        st.b r1, 0[r2]
        jmp [lp]

keep:   ld.b 12[r11], r1            ; CDRR
        movea 0x10, r5, r2
        add r10, r2
        st.b r1, 0[r2]
        jmp [lp]

irq:    movw 0x05000000, r20        ; the link interrupt: note it
        movea 1, r0, r21
        st.w r21, 0[r20]
        reti

        .org 0xFFFFFE00
        reti                        ; keypad
        .org 0xFFFFFE10
        reti                        ; timer
        .org 0xFFFFFE20
        reti
        .org 0xFFFFFE30
        movw irq, r20               ; link port
        jmp [r20]
        .org 0xFFFFFE40
        reti                        ; video
        .org 0xFFFFFFF0
        movw start, r1
        jmp [r1]
)";
}

inline std::vector<uint8_t> image(int id) {
    const v810::AssemblyResult program = v810::assemble(source(id));
    return program.ok() ? program.bytes : std::vector<uint8_t>{};
}

} // namespace link_cartridge
