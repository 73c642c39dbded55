; Korrin demo cartridge ("KORRIN DEMO").
;
; Our own Virtual Boy program: it gives a fresh checkout something to run and exercises the
; whole emulator core end to end. What it shows, back to front:
;   world 31  HBias   a waving, scrolling panel of vertical stripes (the H-bias table moves)
;   world 30  Affin   a diamond emblem that turns as it bounces left and right (its
;                     parameter table is rewritten every frame); its palette cycles
;   world 29  Normal  the title "KORRIN DEMO" in double-size letters, help and status lines
;   world 28  Obj     object group 3: eight stars orbiting the middle of the screen
;   world 27  Obj     object group 2: the ship, moved by the left pad
;   world 26  Normal  a bar that grows with the timer interrupts (its window's width)
;   world 25  Normal  a two-pixel border along the picture's edges
;   world 24          END
; The video unit draws the worlds into the frame buffers and shows them: the display and the
; drawing are switched on at start-up. The picture fades in through the brightness
; registers. The video interrupt (level 4) at GAMESTART is the frame tick, the timer
; interrupt (level 1) counts ticks, Start pauses, A plays a note, a short
; tune plays at start-up (melody, bass and a noise drum), and a counter of starts is kept in
; cartridge RAM, which the emulator saves in the ".ram" file.
;
; Register use: r3 (sp) stack, r4 (gp) the work RAM variables below, r31 (lp) return address.
; Routines take arguments in r6-r9 and may change r6-r19 and r30; r20-r29 belong to the
; caller. The interrupt handlers save every register they touch.

        .image 0x8000                   ; 32 KiB cartridge: a power of two, mirrored up to 0xFFFFFFFF

; ---------------------------------------------------------------------------------------
; Addresses of the console.

VRAM_CHR    = 0x00006000                ; characters 0-511, 16 bytes each
BGMAP0      = 0x00020000                ; background-map segment 0: title and texts
BGMAP1      = 0x00022000                ; segment 1: the stripes of the HBias world
BGMAP2      = 0x00024000                ; segment 2: the emblem of the Affin world
BGMAP3      = 0x00026000                ; segment 3: the timer bar
BGMAP4      = 0x00028000                ; segment 4: the border
HBIAS_TABLE = 0x0003A000                ; the H-bias table, in the unused segment 13
AFFINE_TABLE = 0x0003A400               ; the emblem's affine parameters, after it
WORLDS      = 0x0003D800                ; world attribute table, 32 bytes a world
OAM         = 0x0003E000                ; object attribute table, 8 bytes an object
VIP         = 0x0005F800                ; video registers

INTPND = 0x00
INTENB = 0x02
INTCLR = 0x04
DPCTRL = 0x22
BRTA   = 0x24
BRTB   = 0x26
BRTC   = 0x28
FRMCYC = 0x2E
XPCTRL = 0x42
SPT0   = 0x48
SPT1   = 0x4A
SPT2   = 0x4C
SPT3   = 0x4E
GPLT0  = 0x60
GPLT1  = 0x62
GPLT2  = 0x64
GPLT3  = 0x66
JPLT0  = 0x68
JPLT1  = 0x6A
BKCOL  = 0x70

SOUND  = 0x01000000                     ; sound unit: waveforms at 0x80 x w, channels at 0x400 + 0x40 x n
SXINT  = 0x400                          ; channel registers, 0x40 apart
SXLRV  = 0x404
SXFQL  = 0x408
SXFQH  = 0x40C
SXEV0  = 0x410
SXEV1  = 0x414
SXRAM  = 0x418
HWREGS = 0x02000000                     ; hardware control registers
SDLR   = 0x10
SDHR   = 0x14
TLR    = 0x18
THR    = 0x1C
TCR    = 0x20
SCR    = 0x28
WRAM   = 0x05000000
CARTRAM = 0x06000000

; Keypad bits, as SDHR:SDLR deliver them.
KEY_A     = 0x0004
KEY_RIGHT = 0x0100                      ; left pad
KEY_LEFT  = 0x0200
KEY_DOWN  = 0x0400
KEY_UP    = 0x0800
KEY_START = 0x1000

; ---------------------------------------------------------------------------------------
; Work RAM variables, at gp + offset. The tests read them back, so the layout is fixed.

V_FRAMES   = 0x00                       ; frames animated (stands still while paused)
V_VSYNC    = 0x04                       ; video interrupts taken
V_TICKS    = 0x08                       ; timer interrupts taken
V_SHIPX    = 0x0C                       ; the ship's top-left corner
V_SHIPY    = 0x10
V_PAUSED   = 0x14                       ; 1 while paused
V_NOTES    = 0x18                       ; notes started with A
V_STARTS   = 0x1C                       ; the start counter from cartridge RAM
V_KEYS     = 0x20                       ; the keypad word of this frame
V_SEEN     = 0x24                       ; the video interrupt count the main loop has handled
V_FADE     = 0x28                       ; fade-in step, 0 to FADE_STEPS
V_BARLEN   = 0x2C                       ; timer bar length drawn so far
V_EMBX     = 0x30                       ; emblem x and its step (+1 or -1)
V_EMBDX    = 0x34
V_UNUSED   = 0x38                       ; (free)
V_TUNE     = 0x3C                       ; the tune's next event (0: the tune is over)
SCRATCH    = 0x40                       ; 32 bytes: a 16 x 16 one-bit shape being built
V_TUNEWAIT = 0x60                       ; frames until the tune's next event

; ---------------------------------------------------------------------------------------
; Characters (all in the first block, so character n is at VRAM_CHR + 16 n).

FONT_CHR   = 0                          ; character n is ASCII n; the font covers 0x20-0x5A
FONT_FIRST = 0x20
FONT_COUNT = 0x5B - 0x20
BIG_CHR    = 128                        ; A-Z at double size, 4 characters a letter
SHIP_CHR   = 240                        ; 4 characters: top-left, top-right, bottom-left, bottom-right
STAR_CHR   = 244                        ; 2 frames of a twinkling star
STRIPE_CHR = 248                        ; the HBias panel's pattern
BAR_CHR    = 252                        ; the timer bar: every pixel value 2
EDGE_H_CHR = 253                        ; the border: top edge (flipped: bottom)
EDGE_V_CHR = 254                        ; left edge (flipped: right)
CORNER_CHR = 255                        ; top-left corner (flipped: the others)
HFLIP      = 0x2000
VFLIP      = 0x1000
EMBLEM_CHR = 256                        ; 6 x 6 characters of the emblem

PAL1       = 0x4000                     ; palette number 1 in a map or object entry
PAL2       = 0x8000

; Layout.
SHIP_OBJ   = 1                          ; objects 1-4: group 2 runs from SPT2 (5) down to SPT1 (0)
STAR_OBJ   = 6                          ; objects 6-13: group 3 runs from SPT3 (13) down to SPT2 (5)
STARS      = 8                          ; objects 0 and 5 stay off: each group shares one end
SHIP_X0    = 40
SHIP_Y0    = 150
SHIP_MINX  = 8
SHIP_MAXX  = 360
SHIP_MINY  = 8
SHIP_MAXY  = 168                         ; above the help and status lines
EMB_Y      = 88
EMB_MINX   = 16
EMB_MAXX   = 320
PANEL_X    = 16                         ; the HBias panel: 352 pixels wide, waving 8 either way
PANEL_W    = 352
HBIAS_BASE = (HBIAS_TABLE - 0x20000) / 2 ; PARAM_BASE counts halfwords from 0x20000
HBIAS_LINES = 224 + 32                  ; one wave period more than the screen, to scroll through
AFFINE_BASE = (AFFINE_TABLE - 0x20000) / 2
EMB_SIZE   = 48                         ; the emblem's window: 48 x 48, turning about its middle
FADE_STEPS = 42                         ; levels 42, 168 and 252 at the end of the fade
TIMER_PERIOD = 4000                     ; instructions between timer interrupts (a frame is 8000)
BAR_X      = 8                          ; the timer bar: rows 212-215
BAR_Y      = 212
BAR_MAX    = 368
SAVE_MAGIC = 0x4F4D444B                 ; "KDMO": cartridge RAM holds our counter

; Map entry addresses of the texts (segment 0: 64 entries of 2 bytes a row).
TITLE_AT   = BGMAP0 + 128 * 2 + 2 * 13
SUB_AT     = BGMAP0 + 128 * 5 + 2 * 5
PAUSE_AT   = BGMAP0 + 128 * 13 + 2 * 21
HELP_AT    = BGMAP0 + 128 * 23 + 2 * 3
STATUS_AT  = BGMAP0 + 128 * 25 + 2 * 1
STARTS_NUM = BGMAP0 + 128 * 25 + 2 * 10 ; address of each number's last digit
FRAMES_NUM = BGMAP0 + 128 * 25 + 2 * 23
TICKS_NUM  = BGMAP0 + 128 * 25 + 2 * 36
NOTES_NUM  = BGMAP0 + 128 * 25 + 2 * 46

; =======================================================================================
; Start-up. Interrupts stay off (NP is set after reset) until everything is in place.

        .org 0x07000000
start:
        movw 0x0500FFF0, sp
        movw WRAM, gp

        jal count_start                 ; first, so the number is on screen from the start
        jal make_characters
        jal make_maps
        jal make_hbias_table
        jal make_objects
        jal make_bar
        jal make_sound
        jal setup_video
        jal setup_timer

        ; The video interrupt is the frame tick: INTENB bit 3 (bits that would also call the
        ; keypad interrupt stay clear). PSW = 0 clears NP and ID and opens all levels.
        movw VIP, r10
        movea 0xFFFF, r0, r11
        st.h r11, INTCLR[r10]
        mov 8, r11
        st.h r11, INTENB[r10]
        ldsr r0, psw

; The main loop waits for the video interrupt and then does one frame's work, well inside
; the 400,000 clocks a frame lasts. It polls rather than halts, so that the frame's work
; starts at the same instruction under both clock rules. A timer zero status the handler has
; not cleared yet (TCR bit 1) makes the loop restart the timer itself.
main_loop:
        ld.w V_VSYNC[gp], r10
        ld.w V_SEEN[gp], r11
        cmp r10, r11
        bne main_frame
        movw HWREGS, r12
        in.b TCR[r12], r13
        andi 2, r13, r0
        be main_loop
        jal timer_reload
        br main_loop
main_frame:
        st.w r10, V_SEEN[gp]
        jal frame
        br main_loop

; Restarts the timer for TIMER_PERIOD instructions, clears its zero status and counts the
; tick. (The interrupt handler does the same in the vector page.)
timer_reload:
        movw HWREGS, r12
        movea TIMER_PERIOD & 0xFF, r0, r13
        st.b r13, TLR[r12]
        movea TIMER_PERIOD >> 8, r0, r13
        st.b r13, THR[r12]
        mov 0x0D, r13                   ; count, interrupt at zero, Z-Stat-Clr
        st.b r13, TCR[r12]
        ld.w V_TICKS[gp], r13
        add 1, r13
        st.w r13, V_TICKS[gp]
        jmp [lp]

; ---------------------------------------------------------------------------------------
; Cartridge RAM: a signature word and a count of starts. The count goes up once per start
; and survives in the save file; a cartridge RAM without our signature starts from zero.
count_start:
        movw CARTRAM, r10
        movw SAVE_MAGIC, r11
        ld.w 0[r10], r12
        cmp r11, r12
        be count_known
        st.w r11, 0[r10]
        st.w r0, 4[r10]
count_known:
        ld.w 4[r10], r12
        add 1, r12
        st.w r12, 4[r10]
        st.w r12, V_STARTS[gp]
        jmp [lp]

; =======================================================================================
; One frame.

frame:
        add -8, sp
        st.w lp, 0[sp]
        st.w r20, 4[sp]

        jal read_keys
        mov r11, r20                    ; buttons pressed since the last frame

        andi KEY_START, r20, r0         ; Start: pause or go on
        be frame_no_start
        ld.w V_PAUSED[gp], r6
        xori 1, r6, r6
        st.w r6, V_PAUSED[gp]
        jal show_pause
frame_no_start:
        andi KEY_A, r20, r0             ; A: a note
        be frame_no_a
        jal play_note
frame_no_a:
        jal fade_in                     ; the power-on fade and the timer run even when paused
        jal timer_bar
        jal tune_step

        ld.w V_PAUSED[gp], r10
        cmp 0, r10
        bne frame_end
        ld.w V_FRAMES[gp], r10
        add 1, r10
        st.w r10, V_FRAMES[gp]
        jal move_ship
        jal animate_stars
        jal animate_emblem
        jal animate_panel
frame_end:
        jal show_status
        ld.w 4[sp], r20
        ld.w 0[sp], lp
        add 8, sp
        jmp [lp]

; Latches the keypad (SCR write with bit 2 set and bit 0 clear) and reads it.
; Returns r10 = keys held, r11 = keys pressed now that were up the frame before.
read_keys:
        movw HWREGS, r12
        mov 4, r13
        st.b r13, SCR[r12]
        in.b SDLR[r12], r10
        in.b SDHR[r12], r13
        shl 8, r13
        or r13, r10
        ld.w V_KEYS[gp], r12
        st.w r10, V_KEYS[gp]
        not r12, r11
        and r10, r11
        jmp [lp]

; r6 = 1: "PAUSED" in the middle of the screen; 0: the word taken away again.
show_pause:
        movw pause_text, r10
        cmp 0, r6
        bne show_pause_print
        movw blank_text, r10
show_pause_print:
        mov r10, r6
        movw PAUSE_AT, r7
        movea PAL2, r0, r8
        jr print                        ; print returns to our caller

; Channel 1 plays waveform 0 (a sine) at 440 Hz: 5 MHz / ((2048 - F) x 32) with F = 0x69D
; gives 440.1 Hz. Its envelope starts at 15 and falls a step every 6 x 15.36 ms, so the note
; fades out over 15 steps, 1.38 s. The write of S1INT with bit 7 (re)starts it.
play_note:
        movw SOUND, r10
        st.b r0, SXRAM[r10]             ; waveform 0
        movea 0xFF, r0, r11
        st.b r11, SXLRV[r10]            ; both sides at level 15
        movea 0x9D, r0, r11
        st.b r11, SXFQL[r10]
        mov 6, r11
        st.b r11, SXFQH[r10]
        movea 0xF5, r0, r11
        st.b r11, SXEV0[r10]            ; envelope 15, down, a step every 6 x 15.36 ms
        mov 1, r11
        st.b r11, SXEV1[r10]            ; envelope on
        movea 0x80, r0, r11
        st.b r11, SXINT[r10]            ; play, no interval
        ld.w V_NOTES[gp], r11
        add 1, r11
        st.w r11, V_NOTES[gp]
        jmp [lp]

; The start-up tune: events of 8 bytes (frames to wait before it, channel, F low, F high,
; SxEV0, SxEV1, SxINT, SxLRV); channel n plays waveform n; a wait of 0xFF ends the tune.
; V_TUNEWAIT counts the frames left before the event at V_TUNE.
tune_step:
        ld.w V_TUNE[gp], r10
        cmp 0, r10
        be tune_done
        ld.w V_TUNEWAIT[gp], r11
        cmp 0, r11
        be tune_event
        add -1, r11
        st.w r11, V_TUNEWAIT[gp]
        jmp [lp]
tune_event:
        ld.b 1[r10], r12                ; channel: its registers at 0x400 + 0x40 n
        andi 0xFF, r12, r12
        mov r12, r13
        shl 6, r13
        movw SOUND, r14
        add r14, r13
        st.b r12, SXRAM[r13]
        ld.b 7[r10], r12
        st.b r12, SXLRV[r13]
        ld.b 2[r10], r12
        st.b r12, SXFQL[r13]
        ld.b 3[r10], r12
        st.b r12, SXFQH[r13]
        ld.b 4[r10], r12
        st.b r12, SXEV0[r13]
        ld.b 5[r10], r12
        st.b r12, SXEV1[r13]
        ld.b 6[r10], r12
        st.b r12, SXINT[r13]            ; starts the note
        add 8, r10
        st.w r10, V_TUNE[gp]
        ld.b 0[r10], r11
        andi 0xFF, r11, r11
        cmp 0, r11
        be tune_event                   ; no wait: in the same frame
        movea 0xFF, r0, r12
        cmp r12, r11
        be tune_over
        add -1, r11
        st.w r11, V_TUNEWAIT[gp]
        jmp [lp]
tune_over:
        st.w r0, V_TUNE[gp]
tune_done:
        jmp [lp]

; Brightness goes up one step a frame: BRTA = s / 2, BRTB = 2s, BRTC = s give the levels
; s, 4s and 6s to shades 1, 2 and 3, so shade 1 stays a dim background behind the texts.
fade_in:
        ld.w V_FADE[gp], r10
        movea FADE_STEPS, r0, r11
        cmp r11, r10
        bge fade_done
        add 1, r10
        st.w r10, V_FADE[gp]
        movw VIP, r12
        st.h r10, BRTC[r12]
        mov r10, r11
        shr 1, r11
        st.h r11, BRTA[r12]
        shl 1, r10
        st.h r10, BRTB[r12]
fade_done:
        jmp [lp]

; The timer bar is (timer ticks mod BAR_MAX) pixels long: world 26's window is that wide,
; and off while it is empty.
timer_bar:
        ld.w V_TICKS[gp], r10
        movea BAR_MAX, r0, r11
        divu r11, r10                   ; r30 = ticks mod BAR_MAX
        st.w r30, V_BARLEN[gp]
        movw WORLDS + 32 * 26, r12
        mov 3, r13                      ; segment 3, neither eye
        cmp 0, r30
        be bar_set
        movea 0xC003, r0, r13           ; both eyes
        add -1, r30
        st.h r30, 14[r12]               ; W: the width less one
bar_set:
        st.h r13, 0[r12]
        jmp [lp]

; The left pad moves the ship two pixels a frame, inside the screen.
move_ship:
        ld.w V_KEYS[gp], r10
        ld.w V_SHIPX[gp], r11
        ld.w V_SHIPY[gp], r12
        andi KEY_LEFT, r10, r0
        be ship_not_left
        add -2, r11
ship_not_left:
        andi KEY_RIGHT, r10, r0
        be ship_not_right
        add 2, r11
ship_not_right:
        andi KEY_UP, r10, r0
        be ship_not_up
        add -2, r12
ship_not_up:
        andi KEY_DOWN, r10, r0
        be ship_not_down
        add 2, r12
ship_not_down:
        movea SHIP_MINX, r0, r13
        cmp r13, r11
        bge ship_x_low
        mov r13, r11
ship_x_low:
        movea SHIP_MAXX, r0, r13
        cmp r13, r11
        ble ship_x_high
        mov r13, r11
ship_x_high:
        movea SHIP_MINY, r0, r13
        cmp r13, r12
        bge ship_y_low
        mov r13, r12
ship_y_low:
        movea SHIP_MAXY, r0, r13
        cmp r13, r12
        ble ship_y_high
        mov r13, r12
ship_y_high:
        st.w r11, V_SHIPX[gp]
        st.w r12, V_SHIPY[gp]
        ; fall through: the four objects follow

; The ship's four objects: (x, y), (x + 8, y), (x, y + 8), (x + 8, y + 8).
place_ship:
        ld.w V_SHIPX[gp], r11
        ld.w V_SHIPY[gp], r12
        movw OAM + 8 * SHIP_OBJ, r10
        st.h r11, 0[r10]
        st.h r12, 4[r10]
        addi 8, r11, r13
        st.h r13, 8[r10]
        st.h r12, 12[r10]
        addi 8, r12, r14
        st.h r11, 16[r10]
        st.h r14, 20[r10]
        st.h r13, 24[r10]
        st.h r14, 28[r10]
        jmp [lp]

; Star k sits at angle (frames + 8k) on an ellipse around the middle of the screen and
; twinkles between two characters.
animate_stars:
        ld.w V_FRAMES[gp], r10
        movw OAM + 8 * STAR_OBJ, r11
        movw sine, r12
        mov 0, r13                      ; k
star_loop:
        shl 3, r13                      ; angle = frames + 8k
        add r10, r13
        andi 63, r13, r14
        shr 3, r13
        addi 16, r14, r15               ; cosine = sine a quarter turn on
        andi 63, r15, r15
        add r12, r15
        ld.b 0[r15], r15
        movea 160, r0, r16
        mul r16, r15
        sar 7, r15
        addi 184, r15, r15              ; x = 184 + 160 cos
        st.h r15, 0[r11]
        add r12, r14
        ld.b 0[r14], r14
        movea 80, r0, r16
        mul r16, r14
        sar 7, r14
        mov r14, r17                    ; depth: the lower half of the orbit is nearer,
        sar 5, r17                      ; JP = -sin / 32, -3 to 4
        mov r0, r18
        sub r17, r18
        andi 0x3FF, r18, r18
        movea 0xC000, r0, r19           ; and both eyes on
        or r19, r18
        st.h r18, 2[r11]
        addi 104, r14, r14              ; y = 104 + 80 sin
        st.h r14, 4[r11]
        mov r10, r15                    ; frame of the twinkle: (frames / 4 + k) mod 2
        shr 2, r15
        add r13, r15
        andi 1, r15, r15
        movea PAL1 + STAR_CHR, r0, r16
        add r15, r16
        st.h r16, 6[r11]
        addi 8, r11, r11
        add 1, r13
        cmp STARS, r13
        blt star_loop
        jmp [lp]

; The emblem bounces between EMB_MINX and EMB_MAXX; every 8 frames its palette turns by one
; shade, so its rings seem to run inward.
animate_emblem:
        ld.w V_EMBX[gp], r10
        ld.w V_EMBDX[gp], r11
        add r11, r10
        movea EMB_MINX, r0, r12
        cmp r12, r10
        ble emblem_turn
        movea EMB_MAXX, r0, r12
        cmp r12, r10
        blt emblem_moved
emblem_turn:
        not r11, r11                    ; dx := -dx
        add 1, r11
        st.w r11, V_EMBDX[gp]
emblem_moved:
        st.w r10, V_EMBX[gp]
        movw WORLDS + 32 * 30, r12
        st.h r10, 2[r12]                ; GX
        ld.w V_FRAMES[gp], r10
        shr 3, r10
        mov 3, r11
        divu r11, r10                   ; r30 = (frames / 8) mod 3
        movw palette_cycle, r12
        add r30, r12
        ld.b 0[r12], r12
        movw VIP, r13
        st.h r12, GPLT1[r13]

        ; The emblem turns a 64th of a circle every 2 frames about its middle (24, 24).
        ; Window pixel (i, k) shows map pixel (24, 24) + R (i - 24, k - 24): a step along a
        ; line is (cos, sin), down the lines (-sin, cos), in 7.9 fixed point (127 ~ 1.0,
        ; times 4). Line k starts at MX = 24 - 24 cos + (24 - k) sin, MY = 24 - 24 sin -
        ; (24 - k) cos, kept with 9 fraction bits and stored in 13.3.
        ld.w V_FRAMES[gp], r10
        shr 1, r10
        andi 63, r10, r11
        movw sine, r12
        add r12, r11
        ld.b 0[r11], r14                ; sin
        addi 16, r10, r10
        andi 63, r10, r10
        add r12, r10
        ld.b 0[r10], r13                ; cos
        shl 2, r13                      ; DX = 4 cos
        shl 2, r14                      ; DY = 4 sin
        mov r13, r15                    ; 24 DX = 16 DX + 8 DX
        shl 4, r15
        mov r13, r16
        shl 3, r16
        add r16, r15
        mov r14, r16                    ; 24 DY
        shl 4, r16
        mov r14, r17
        shl 3, r17
        add r17, r16
        movea 24 * 512, r0, r17         ; MX9 = 24 - 24 DX + 24 DY
        sub r15, r17
        add r16, r17
        movea 24 * 512, r0, r18         ; MY9 = 24 - 24 DY - 24 DX
        sub r16, r18
        sub r15, r18
        movw AFFINE_TABLE, r10
        movea EMB_SIZE, r0, r11
emblem_turn_line:
        mov r17, r12
        sar 6, r12
        st.h r12, 0[r10]                ; MX
        st.h r0, 2[r10]                 ; MP
        mov r18, r12
        sar 6, r12
        st.h r12, 4[r10]                ; MY
        st.h r13, 6[r10]                ; DX
        st.h r14, 8[r10]                ; DY
        sub r14, r17                    ; a line down: MX9 -= DY, MY9 += DX
        add r13, r18
        addi 16, r10, r10
        add -1, r11
        bne emblem_turn_line
        jmp [lp]

; The panel scrolls left one pixel a frame (MX) and its wave moves down one line every frame
; (PARAM_BASE walks through the table, which holds a wave period more than a screen).
animate_panel:
        ld.w V_FRAMES[gp], r10
        movw WORLDS + 32 * 31, r12
        andi 63, r10, r11
        st.h r11, 8[r12]                ; MX
        andi 31, r10, r11
        movea 31, r0, r13
        sub r11, r13                    ; the table start moves back: the wave goes down
        shl 1, r13                      ; 2 halfwords an entry
        movea HBIAS_BASE, r0, r14
        add r13, r14
        st.h r14, 18[r12]               ; PARAM_BASE
        jmp [lp]

; The status line: starts, frames, timer ticks and notes.
show_status:
        add -4, sp
        st.w lp, 0[sp]
        ld.w V_STARTS[gp], r6
        movw STARTS_NUM, r7
        mov 3, r8
        jal print_number
        ld.w V_FRAMES[gp], r6
        movw FRAMES_NUM, r7
        mov 5, r8
        jal print_number
        ld.w V_TICKS[gp], r6
        movw TICKS_NUM, r7
        mov 5, r8
        jal print_number
        ld.w V_NOTES[gp], r6
        movw NOTES_NUM, r7
        mov 2, r8
        jal print_number
        ld.w 0[sp], lp
        add 4, sp
        jmp [lp]

; =======================================================================================
; Text on the title map.

; r6 = zero-ended string, r7 = map entry address, r8 = bits ORed into each entry (palette).
print:
        ld.b 0[r6], r10
        cmp 0, r10
        be print_done
        or r8, r10
        st.h r10, 0[r7]
        add 1, r6
        add 2, r7
        br print
print_done:
        jmp [lp]

; Double-size letters A-Z (and spaces): each letter is 2 x 2 map entries, 16 pixels wide.
; r6 = string, r7 = map address of the top-left entry, r8 = palette bits.
print_big:
        ld.b 0[r6], r10
        cmp 0, r10
        be print_big_done
        addi -0x41, r10, r10            ; letter number; below 0 is a space
        blt print_big_space
        shl 2, r10
        addi BIG_CHR, r10, r10
        or r8, r10
        st.h r10, 0[r7]
        add 1, r10
        st.h r10, 2[r7]
        add 1, r10
        st.h r10, 128[r7]
        add 1, r10
        st.h r10, 130[r7]
print_big_next:
        add 1, r6
        add 4, r7
        br print_big
print_big_space:
        st.h r0, 0[r7]
        st.h r0, 2[r7]
        st.h r0, 128[r7]
        st.h r0, 130[r7]
        br print_big_next
print_big_done:
        jmp [lp]

; r6 = value, r7 = map address of the last digit, r8 = number of digits; palette 2.
print_number:
        movea 10, r0, r11
        movea PAL2, r0, r12             ; sign-extends to 0xFFFF8000; the halfword store keeps 0x8000
print_number_digit:
        divu r11, r6                    ; r30 = the digit
        addi 0x30, r30, r10
        or r12, r10
        st.h r10, 0[r7]
        add -2, r7
        add -1, r8
        bne print_number_digit
        jmp [lp]

; =======================================================================================
; Characters. Video memory is all zero after reset, so the expanders OR their rows in:
; two one-bit planes of different colours drawn over each other make one shape.

make_characters:
        add -8, sp
        st.w lp, 0[sp]
        st.w r20, 4[sp]

        movw font, r6                   ; the small font, colour 3 ...
        movea FONT_COUNT, r0, r7
        movw VRAM_CHR + 16 * FONT_FIRST, r8
        mov 3, r9
        jal expand8
        movw VRAM_CHR + 16 * FONT_FIRST, r10 ; ... on colour 1, which the text palette makes
        movea FONT_COUNT * 8, r0, r11   ; an opaque black plate: texts stay readable over
font_plate:                             ; the waving panel
        ld.h 0[r10], r12
        ori 0x5555, r12, r12
        st.h r12, 0[r10]
        add 2, r10
        add -1, r11
        bne font_plate

        mov 0, r20                      ; A-Z doubled into BIG_CHR
big_letter:
        movw font + 8 * (0x41 - FONT_FIRST), r6
        shl 3, r20
        add r20, r6
        shr 3, r20
        jal double_glyph
        addi SCRATCH, gp, r6
        mov r20, r7
        shl 6, r7                       ; 4 characters of 16 bytes a letter
        movw VRAM_CHR + 16 * BIG_CHR, r8
        add r8, r7
        mov 3, r8
        jal expand16
        add 1, r20
        movea 26, r0, r10
        cmp r10, r20
        blt big_letter

        movw ship_body, r6              ; the ship: body in colour 2, details in colour 1,
        movw VRAM_CHR + 16 * SHIP_CHR, r7 ; colour 3 where they overlap
        mov 2, r8
        jal expand16
        movw ship_detail, r6
        movw VRAM_CHR + 16 * SHIP_CHR, r7
        mov 1, r8
        jal expand16

        movw star_core, r6              ; two star frames: core colour 3, glow colour 1
        mov 2, r7
        movw VRAM_CHR + 16 * STAR_CHR, r8
        mov 3, r9
        jal expand8
        movw star_glow, r6
        mov 2, r7
        movw VRAM_CHR + 16 * STAR_CHR, r8
        mov 1, r9
        jal expand8

        movw stripe_shape, r6           ; the panel's stripes: colour 1, and 3 for the beads
        mov 1, r7
        movw VRAM_CHR + 16 * STRIPE_CHR, r8
        mov 1, r9
        jal expand8
        movw stripe_seam, r6
        mov 1, r7
        movw VRAM_CHR + 16 * STRIPE_CHR, r8
        mov 2, r9
        jal expand8

        jal make_emblem

        ld.w 4[sp], r20
        ld.w 0[sp], lp
        add 8, sp
        jmp [lp]

; r6 = one-bit row (bit 7 is the leftmost pixel), r7 = colour 0-3.
; Returns r10 = the character row: pixel x in bits 2x+1..2x. Changes r11-r13.
spread:
        mov 0, r10
        mov 0, r11                      ; 2x
        movea 0x80, r0, r12             ; the source bit of pixel x
spread_pixel:
        mov r12, r13
        and r6, r13
        be spread_next
        mov r7, r13
        shl r11, r13
        or r13, r10
spread_next:
        add 2, r11
        shr 1, r12
        bne spread_pixel
        jmp [lp]

; r6 = one-bit rows (8 bytes a character), r7 = characters, r8 = first character's address,
; r9 = colour. ORs the rows in.
expand8:
        add -4, sp
        st.w lp, 0[sp]
        shl 3, r7                       ; rows to do
        mov r6, r14
        mov r8, r15
        mov r7, r16
        mov r9, r17
expand8_row:
        in.b 0[r14], r6
        mov r17, r7
        jal spread
        ld.h 0[r15], r11
        or r11, r10
        st.h r10, 0[r15]
        add 1, r14
        add 2, r15
        add -1, r16
        bne expand8_row
        ld.w 0[sp], lp
        add 4, sp
        jmp [lp]

; A 16 x 16 one-bit shape (16 halfwords, bit 15 the leftmost pixel) into four characters at
; r7: top-left, top-right, bottom-left, bottom-right. r6 = shape, r8 = colour.
expand16:
        add -4, sp
        st.w lp, 0[sp]
        mov r6, r14                     ; shape
        mov r7, r15                     ; destination row
        mov r8, r17                     ; colour
        mov 0, r16                      ; q * 8 + r: quadrant q, row r
expand16_row:
        mov r16, r18                    ; source row = (q / 2) * 8 + r
        andi 7, r18, r18
        mov r16, r19
        shr 4, r19
        shl 3, r19
        add r19, r18
        shl 1, r18
        add r14, r18
        in.h 0[r18], r6
        andi 8, r16, r0                 ; right-hand quadrants take the low byte
        bne expand16_right
        shr 8, r6
expand16_right:
        andi 0xFF, r6, r6
        mov r17, r7
        jal spread
        ld.h 0[r15], r11
        or r11, r10
        st.h r10, 0[r15]
        add 2, r15
        add 1, r16
        movea 32, r0, r11
        cmp r11, r16
        blt expand16_row
        ld.w 0[sp], lp
        add 4, sp
        jmp [lp]

; The glyph of 8 bytes at r6, doubled in both directions into the 16 x 16 shape at SCRATCH.
double_glyph:
        addi SCRATCH, gp, r15
        mov 8, r16
double_row:
        in.b 0[r6], r10
        mov 0, r11                      ; doubled row
        mov 0, r12                      ; bit number
double_bit:
        mov r10, r13
        shr r12, r13
        andi 1, r13, r13
        be double_next
        mov 3, r13
        mov r12, r14
        shl 1, r14
        shl r14, r13
        or r13, r11
double_next:
        add 1, r12
        cmp 8, r12
        blt double_bit
        st.h r11, 0[r15]
        st.h r11, 2[r15]
        add 4, r15
        add 1, r6
        add -1, r16
        bne double_row
        jmp [lp]

; The emblem, 48 x 48 pixels: at pixel (x, y), d = |2x - 47| + |2y - 47| measures a diamond;
; rings of 16 steps of d take colours 3, 2, 1, 3, 2 from the middle out, and the corners
; (d of 80 and more) stay clear.
make_emblem:
        mov 0, r16                      ; y
        movw VRAM_CHR + 16 * EMBLEM_CHR, r17
emblem_line:
        mov r16, r10                    ; |2y - 47|
        shl 1, r10
        addi -47, r10, r10
        bp emblem_dy
        not r10, r10
        add 1, r10
emblem_dy:
        mov 0, r11                      ; x
        mov 0, r12                      ; the character row being built
emblem_pixel:
        mov r11, r13                    ; |2x - 47|
        shl 1, r13
        addi -47, r13, r13
        bp emblem_dx
        not r13, r13
        add 1, r13
emblem_dx:
        add r10, r13                    ; d
        movea 80, r0, r14
        cmp r14, r13
        bge emblem_clear
        shr 4, r13                      ; ring 0-4
        movw ring_colour, r14
        add r13, r14
        in.b 0[r14], r13
        mov r11, r14                    ; pixel x mod 8 at bits 2x+1..2x
        andi 7, r14, r14
        shl 1, r14
        shl r14, r13
        or r13, r12
emblem_clear:
        add 1, r11
        andi 7, r11, r0
        bne emblem_pixel
        ; a row of 8 pixels is done: character (y / 8) * 6 + (x - 1) / 8, row y mod 8
        mov r11, r13
        add -1, r13
        shr 3, r13
        mov r16, r14
        shr 3, r14
        mov r14, r15
        shl 1, r14                      ; 6 = 4 + 2
        shl 2, r15
        add r15, r14
        add r13, r14
        shl 4, r14                      ; 16 bytes a character
        mov r16, r15
        andi 7, r15, r15
        shl 1, r15
        add r15, r14
        add r17, r14
        st.h r12, 0[r14]
        mov 0, r12
        movea 48, r0, r13
        cmp r13, r11
        blt emblem_pixel
        add 1, r16
        cmp r13, r16
        blt emblem_line
        jmp [lp]

; =======================================================================================
; Background maps.

make_maps:
        add -4, sp
        st.w lp, 0[sp]

        ; Segment 1: the whole 64 x 64 map is stripes.
        movw BGMAP1, r10
        movea STRIPE_CHR, r0, r11
        movea 4096, r0, r12
maps_stripes:
        st.h r11, 0[r10]
        add 2, r10
        add -1, r12
        bne maps_stripes

        ; Segment 2: the emblem's 6 x 6 characters at the top-left corner, palette 1.
        movw BGMAP2, r10
        movhi 0, r0, r11
        ori PAL1 + EMBLEM_CHR, r11, r11
        mov 0, r12                      ; row
maps_emblem_row:
        mov 0, r13                      ; column
maps_emblem_col:
        st.h r11, 0[r10]
        add 1, r11
        add 2, r10
        add 1, r13
        cmp 6, r13
        blt maps_emblem_col
        addi 128 - 12, r10, r10
        add 1, r12
        cmp 6, r12
        blt maps_emblem_row

        ; Segment 0: the texts.
        movw title_text, r6
        movw TITLE_AT, r7
        mov 0, r8
        jal print_big
        movw subtitle_text, r6
        movw SUB_AT, r7
        movea PAL2, r0, r8
        jal print
        movw help_text, r6
        movw HELP_AT, r7
        movea PAL2, r0, r8
        jal print
        movw status_text, r6
        movw STATUS_AT, r7
        movea PAL2, r0, r8
        jal print

        ld.w 0[sp], lp
        add 4, sp
        jmp [lp]

; The H-bias table: entry k moves line k by sin(2k) / 16, -8 to 7 pixels; a wave period is
; 32 lines. Both eyes' offsets of each 4-byte entry are the same, so the wave has no depth
; of its own.
make_hbias_table:
        movw HBIAS_TABLE, r10
        movw sine, r11
        mov 0, r12
hbias_entry:
        mov r12, r13
        shl 1, r13
        andi 63, r13, r13
        add r11, r13
        ld.b 0[r13], r13
        sar 4, r13
        st.h r13, 0[r10]
        st.h r13, 2[r10]
        add 4, r10
        add 1, r12
        movea HBIAS_LINES, r0, r13
        cmp r13, r12
        blt hbias_entry
        jmp [lp]

; The ship's and the stars' objects: on, with their characters and palettes.
make_objects:
        add -4, sp
        st.w lp, 0[sp]
        movw OAM + 8 * SHIP_OBJ, r10
        movea 0xC000, r0, r11           ; left and right eye
        movea SHIP_CHR, r0, r12
        mov 4, r13
objects_ship:
        st.h r11, 2[r10]
        st.h r12, 6[r10]
        add 1, r12
        add 8, r10
        add -1, r13
        bne objects_ship
        movea SHIP_X0, r0, r10
        st.w r10, V_SHIPX[gp]
        movea SHIP_Y0, r0, r10
        st.w r10, V_SHIPY[gp]
        movea EMB_MINX, r0, r10
        st.w r10, V_EMBX[gp]
        mov 1, r10
        st.w r10, V_EMBDX[gp]
        jal place_ship
        jal animate_stars               ; which also turns the stars on
        ld.w 0[sp], lp
        add 4, sp
        jmp [lp]

; The timer bar: character BAR_CHR solid in value 2, and the first map row of segment 3
; full of it. The border: its three characters and segment 4.
make_bar:
        movw VRAM_CHR + 16 * BAR_CHR, r10
        movea 0xAAAA, r0, r11
        mov 8, r12
bar_char_row:
        st.h r11, 0[r10]
        add 2, r10
        add -1, r12
        bne bar_char_row
        movw BGMAP3, r10
        movea BAR_CHR, r0, r11
        movea 48, r0, r12               ; 384 pixels
bar_map_cell:
        st.h r11, 0[r10]
        add 2, r10
        add -1, r12
        bne bar_map_cell

        ; The border's characters: the top edge (rows 0-1), the left edge (columns 0-1)
        ; and the corner (both), one after the other.
        movw VRAM_CHR + 16 * EDGE_H_CHR, r10
        movea 0xAAAA, r0, r11
        mov 0x0A, r12
        mov 0, r13                      ; row
border_char_row:
        st.h r12, 16[r10]               ; left edge
        cmp 2, r13
        bge border_char_low
        st.h r11, 0[r10]                ; rows 0 and 1 of the top edge and the corner
        st.h r11, 32[r10]
        br border_char_next
border_char_low:
        st.h r12, 32[r10]               ; the corner's left edge below
border_char_next:
        add 2, r10
        add 1, r13
        cmp 8, r13
        blt border_char_row

        ; Segment 4: corners, the top and bottom edges (columns 1-46 of rows 0 and 27),
        ; the left and right edges (columns 0 and 47 of rows 1-26).
        movw BGMAP4, r10
        movea CORNER_CHR, r0, r11
        st.h r11, 0[r10]
        movea CORNER_CHR + HFLIP, r0, r11
        st.h r11, 94[r10]
        movea CORNER_CHR + VFLIP, r0, r11
        st.h r11, 128 * 27[r10]
        movea CORNER_CHR + HFLIP + VFLIP, r0, r11
        st.h r11, 128 * 27 + 94[r10]
        movea EDGE_H_CHR, r0, r11
        movea EDGE_H_CHR + VFLIP, r0, r12
        addi 2, r10, r13
        movea 46, r0, r14
border_h:
        st.h r11, 0[r13]
        st.h r12, 128 * 27[r13]
        add 2, r13
        add -1, r14
        bne border_h
        movea EDGE_V_CHR, r0, r11
        movea EDGE_V_CHR + HFLIP, r0, r12
        addi 128, r10, r13
        movea 26, r0, r14
border_v:
        st.h r11, 0[r13]
        st.h r12, 94[r13]
        addi 128, r13, r13
        add -1, r14
        bne border_v
        jmp [lp]

; Sound: five 32-sample waveforms of 6 bits (sine, square, saw, triangle, sine an octave
; up). Sample i of waveform w is the byte at 0x80 w + 4 i. They are written before any
; channel plays: the sound unit ignores waveform writes while one does.
make_sound:
        movw SOUND, r10
        movw sine, r11
        mov 0, r12                      ; i
sound_sample:
        mov r12, r13                    ; sine: (sin(2i) + 128) / 4
        shl 1, r13
        add r11, r13
        ld.b 0[r13], r13
        addi 128, r13, r13
        shr 2, r13
        st.b r13, 0x000[r10]
        mov 0, r14                      ; square
        cmp 15, r12
        bgt sound_square
        movea 63, r0, r14
sound_square:
        st.b r14, 0x080[r10]
        mov r12, r14                    ; saw: 2i
        shl 1, r14
        st.b r14, 0x100[r10]
        mov r12, r14                    ; triangle: 4i up, then down
        cmp 15, r14
        ble sound_rising
        movea 31, r0, r15
        sub r14, r15
        mov r15, r14
sound_rising:
        shl 2, r14
        add 2, r14
        st.b r14, 0x180[r10]
        mov r12, r14                    ; sine an octave up: (sin(4i) + 128) / 4
        shl 2, r14
        andi 63, r14, r14
        add r11, r14
        ld.b 0[r14], r14
        addi 128, r14, r14
        shr 2, r14
        st.b r14, 0x200[r10]
        add 4, r10
        add 1, r12
        movea 32, r0, r14
        cmp r14, r12
        blt sound_sample

        ; The tune starts after its first event's wait.
        movw tune, r10
        st.w r10, V_TUNE[gp]
        ld.b 0[r10], r11
        andi 0xFF, r11, r11
        st.w r11, V_TUNEWAIT[gp]
        jmp [lp]

; Video registers: palettes, object groups, brightness off (the fade brings it up), and the
; world list.
setup_video:
        movw VIP, r10
        movea 0xE4, r0, r11             ; shades 1, 2, 3 for indexes 1, 2, 3
        st.h r11, GPLT0[r10]
        st.h r11, GPLT1[r10]
        st.h r11, GPLT3[r10]
        st.h r11, JPLT0[r10]
        st.h r11, JPLT1[r10]
        movea 0x80, r0, r11             ; texts: index 3 in shade 2, the plate (1) in shade 0
        st.h r11, GPLT2[r10]
        st.h r0, BKCOL[r10]
        st.h r0, BRTA[r10]
        st.h r0, BRTB[r10]
        st.h r0, BRTC[r10]
        st.h r0, SPT0[r10]
        st.h r0, SPT1[r10]
        mov 5, r11
        st.h r11, SPT2[r10]
        mov 13, r11
        st.h r11, SPT3[r10]

        movw WORLDS + 32 * 24, r10
        movw world_list, r11
        movea 80, r0, r12               ; eight worlds of ten halfwords
worlds_copy:
        ; the list is in table order from world 24 up; each entry fills halfwords 0-9
        mov 10, r13
worlds_field:
        in.h 0[r11], r14
        st.h r14, 0[r10]
        add 2, r11
        add 2, r10
        add -1, r13
        bne worlds_field
        addi 32 - 20, r10, r10
        addi -10, r12, r12
        bne worlds_copy

        ; The display on (DISP, RE, SYNCE), a game frame every display frame, and the
        ; drawing on (XPEN): the worlds are drawn into the frame buffers from now on.
        movw VIP, r10
        movea 0x0302, r0, r11
        st.h r11, DPCTRL[r10]
        st.h r0, FRMCYC[r10]
        mov 2, r11
        st.h r11, XPCTRL[r10]
        jmp [lp]

; The timer counts TIMER_PERIOD instructions and interrupts; the handler reloads it.
setup_timer:
        movw HWREGS, r10
        st.b r0, TCR[r10]
        movea TIMER_PERIOD & 0xFF, r0, r11
        st.b r11, TLR[r10]
        movea TIMER_PERIOD >> 8, r0, r11
        st.b r11, THR[r10]
        mov 0x09, r11                   ; count, interrupt at zero
        st.b r11, TCR[r10]
        jmp [lp]

; =======================================================================================
; Data.

; Worlds 26 to 31, halfwords 0-9: header, GX, GP, GY, MX, MP, MY, W, H, PARAM_BASE.
; Header: 0xC000 both eyes on, mode in bits 13-12, map segment in bits 3-0; 0x0040 END.
; Depth by parallax GP (left eye at GX - GP, right at GX + GP): the panel far behind the
; screen, the emblem a little behind, the title and texts in front, the ship on the screen.
world_list:
        .half 0x0040, 0, 0, 0, 0, 0, 0, 0, 0, 0                 ; 24: END
        .half 0xC004, 0, 0, 0, 0, 0, 0, 383, 223, 0             ; 25: Normal, segment 4 (border)
        .half 0x0003, BAR_X, 0, BAR_Y, 0, 0, 0, 0, 3, 0         ; 26: Normal, segment 3 (bar)
        .half 0xF000, 0, 0, 0, 0, 0, 0, 0, 0, 0                 ; 27: Obj, group 2 (ship)
        .half 0xF000, 0, 0, 0, 0, 0, 0, 0, 0, 0                 ; 28: Obj, group 3 (stars)
        .half 0xC000, 0, -3, 0, 0, 0, 0, 383, 223, 0            ; 29: Normal, segment 0
        .half 0xE002, EMB_MINX, 3, EMB_Y, 0, 0, 0, EMB_SIZE - 1, EMB_SIZE - 1, AFFINE_BASE ; 30: Affin, segment 2
        .half 0xD001, PANEL_X, 6, 0, 0, 0, 0, PANEL_W, 223, HBIAS_BASE + 62 ; 31: HBias, segment 1

title_text:     .asciz "KORRIN DEMO"
subtitle_text:  .asciz "A VIRTUAL BOY PROGRAM IN V810 ASSEMBLY"
help_text:      .asciz "PAD: MOVE SHIP   A: PLAY NOTE   START: PAUSE"
status_text:    .asciz "STARTS 000  FRAME 00000  TICKS 00000  NOTES 00"
pause_text:     .asciz "PAUSED"
blank_text:     .byte 1, 1, 1, 1, 1, 1, 0    ; character 1 is empty, so transparent

; Index 1 to 3 rotated: rings move one step every 8 frames.
palette_cycle:  .byte 0xE4, 0x78, 0x9C
; Ring colours of the emblem, middle out.
ring_colour:    .byte 3, 2, 1, 3, 2
        .align 2

; 127 sin(2 pi i / 64), i = 0..63.
; The start-up tune (see tune_step). F = 2048 - 5 MHz / (32 x Hz): C5 0x6D5, E5 0x713,
; G5 0x739, C6 0x76B, C3 0x355, G2 0x1C6. The melody (channel 2, square) and the bass
; (channel 3, saw) fade by their envelopes; the drum is channel 6's noise, cut short by
; its interval.
MELODY = 0xF1                           ; SxEV0: from 15 down, a step every 30.72 ms
BASS   = 0xC2                           ; from 12 down, every 46.08 ms
DRUM   = 0xF0                           ; from 15 down, every 15.36 ms
tune:
        .byte 10, 1, 0xD5, 0x06, MELODY, 1, 0x80, 0xFA
        .byte 0,  2, 0x55, 0x03, BASS, 1, 0x80, 0xAF
        .byte 0,  5, 0xD0, 0x07, DRUM, 1, 0xA7, 0xFF
        .byte 10, 1, 0x13, 0x07, MELODY, 1, 0x80, 0xFA
        .byte 10, 1, 0x39, 0x07, MELODY, 1, 0x80, 0xFA
        .byte 0,  5, 0xD0, 0x07, DRUM, 1, 0xA7, 0xFF
        .byte 10, 1, 0x6B, 0x07, MELODY, 1, 0x80, 0xFA
        .byte 0,  2, 0xC6, 0x01, BASS, 1, 0x80, 0xAF
        .byte 20, 5, 0xD0, 0x07, DRUM, 0x11, 0xA9, 0xFF
        .byte 0xFF
        .align 2

sine:
        .byte 0, 12, 25, 37, 49, 60, 71, 81, 90, 98, 106, 112, 117, 122, 125, 126
        .byte 127, 126, 125, 122, 117, 112, 106, 98, 90, 81, 71, 60, 49, 37, 25, 12
        .byte 0, -12, -25, -37, -49, -60, -71, -81, -90, -98, -106, -112, -117, -122, -125, -126
        .byte -127, -126, -125, -122, -117, -112, -106, -98, -90, -81, -71, -60, -49, -37, -25, -12

; The ship, 16 x 16, bit 15 the leftmost pixel.
ship_body:
        .half 0b0000000110000000
        .half 0b0000001111000000
        .half 0b0000001111000000
        .half 0b0000011111100000
        .half 0b0000011111100000
        .half 0b0000111111110000
        .half 0b0001111111111000
        .half 0b0011111111111100
        .half 0b0111111111111110
        .half 0b1111111111111111
        .half 0b1111111111111111
        .half 0b1111001111001111
        .half 0b1110000110000111
        .half 0b1100000000000011
        .half 0b0000000000000000
        .half 0b0000000000000000
ship_detail:                            ; cockpit and wing lights over the body, flames below it
        .half 0b0000000000000000
        .half 0b0000000000000000
        .half 0b0000000110000000
        .half 0b0000001111000000
        .half 0b0000001111000000
        .half 0b0000000110000000
        .half 0b0000000000000000
        .half 0b0000000000000000
        .half 0b0100000000000010
        .half 0b0100000000000010
        .half 0b0000000000000000
        .half 0b0000000000000000
        .half 0b0000000000000000
        .half 0b0001100000011000
        .half 0b0001100000011000
        .half 0b0000100000010000

; Two star frames, 8 x 8, bit 7 the leftmost pixel: the whole star in colour 3, then its
; middle in colour 3 with the tips in colour 1.
star_core:
        .byte 0b00011000
        .byte 0b00011000
        .byte 0b11111111
        .byte 0b01111110
        .byte 0b00111100
        .byte 0b01111110
        .byte 0b01100110
        .byte 0b11000011

        .byte 0b00000000
        .byte 0b00000000
        .byte 0b00011000
        .byte 0b00111100
        .byte 0b00111100
        .byte 0b00011000
        .byte 0b00000000
        .byte 0b00000000
star_glow:
        .byte 0b00000000
        .byte 0b00000000
        .byte 0b00000000
        .byte 0b00000000
        .byte 0b00000000
        .byte 0b00000000
        .byte 0b00000000
        .byte 0b00000000

        .byte 0b00011000
        .byte 0b00011000
        .byte 0b11100111
        .byte 0b01000010
        .byte 0b00000000
        .byte 0b01000010
        .byte 0b01100110
        .byte 0b11000011

; The panel's stripes: a dim line per character with a bright bead on it, so the wave
; shows as strings of beads.
stripe_shape:
        .byte 0b00010000
        .byte 0b00010000
        .byte 0b00010000
        .byte 0b00010000
        .byte 0b00010000
        .byte 0b00010000
        .byte 0b00010000
        .byte 0b00010000
stripe_seam:
        .byte 0b00010000
        .byte 0b00000000
        .byte 0b00000000
        .byte 0b00000000
        .byte 0b00000000
        .byte 0b00000000
        .byte 0b00000000
        .byte 0b00000000

; The font: ASCII 0x20 to 0x5A, one glyph a line, rows top to bottom, bit 7 the leftmost
; pixel; glyphs are 5 x 7 with a clear column at the left and two at the right.
font:
        .byte 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00   ; space
        .byte 0x10, 0x10, 0x10, 0x10, 0x10, 0x00, 0x10, 0x00   ; !
        .byte 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00   ; " (blank)
        .byte 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00   ; # (blank)
        .byte 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00   ; $ (blank)
        .byte 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00   ; % (blank)
        .byte 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00   ; & (blank)
        .byte 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00   ; ' (blank)
        .byte 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00   ; ( (blank)
        .byte 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00   ; ) (blank)
        .byte 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00   ; * (blank)
        .byte 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00   ; + (blank)
        .byte 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00   ; , (blank)
        .byte 0x00, 0x00, 0x00, 0x7C, 0x00, 0x00, 0x00, 0x00   ; -
        .byte 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00   ; .
        .byte 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00   ; / (blank)
        .byte 0x38, 0x44, 0x4C, 0x54, 0x64, 0x44, 0x38, 0x00   ; 0
        .byte 0x10, 0x30, 0x10, 0x10, 0x10, 0x10, 0x38, 0x00   ; 1
        .byte 0x38, 0x44, 0x04, 0x08, 0x10, 0x20, 0x7C, 0x00   ; 2
        .byte 0x7C, 0x08, 0x10, 0x08, 0x04, 0x44, 0x38, 0x00   ; 3
        .byte 0x08, 0x18, 0x28, 0x48, 0x7C, 0x08, 0x08, 0x00   ; 4
        .byte 0x7C, 0x40, 0x78, 0x04, 0x04, 0x44, 0x38, 0x00   ; 5
        .byte 0x18, 0x20, 0x40, 0x78, 0x44, 0x44, 0x38, 0x00   ; 6
        .byte 0x7C, 0x04, 0x08, 0x10, 0x20, 0x20, 0x20, 0x00   ; 7
        .byte 0x38, 0x44, 0x44, 0x38, 0x44, 0x44, 0x38, 0x00   ; 8
        .byte 0x38, 0x44, 0x44, 0x3C, 0x04, 0x08, 0x30, 0x00   ; 9
        .byte 0x00, 0x10, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00   ; :
        .byte 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00   ; ; (blank)
        .byte 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00   ; < (blank)
        .byte 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00   ; = (blank)
        .byte 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00   ; > (blank)
        .byte 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00   ; ? (blank)
        .byte 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00   ; @ (blank)
        .byte 0x38, 0x44, 0x44, 0x7C, 0x44, 0x44, 0x44, 0x00   ; A
        .byte 0x78, 0x44, 0x44, 0x78, 0x44, 0x44, 0x78, 0x00   ; B
        .byte 0x38, 0x44, 0x40, 0x40, 0x40, 0x44, 0x38, 0x00   ; C
        .byte 0x70, 0x48, 0x44, 0x44, 0x44, 0x48, 0x70, 0x00   ; D
        .byte 0x7C, 0x40, 0x40, 0x78, 0x40, 0x40, 0x7C, 0x00   ; E
        .byte 0x7C, 0x40, 0x40, 0x78, 0x40, 0x40, 0x40, 0x00   ; F
        .byte 0x38, 0x44, 0x40, 0x5C, 0x44, 0x44, 0x3C, 0x00   ; G
        .byte 0x44, 0x44, 0x44, 0x7C, 0x44, 0x44, 0x44, 0x00   ; H
        .byte 0x38, 0x10, 0x10, 0x10, 0x10, 0x10, 0x38, 0x00   ; I
        .byte 0x1C, 0x08, 0x08, 0x08, 0x08, 0x48, 0x30, 0x00   ; J
        .byte 0x44, 0x48, 0x50, 0x60, 0x50, 0x48, 0x44, 0x00   ; K
        .byte 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x7C, 0x00   ; L
        .byte 0x44, 0x6C, 0x54, 0x54, 0x44, 0x44, 0x44, 0x00   ; M
        .byte 0x44, 0x44, 0x64, 0x54, 0x4C, 0x44, 0x44, 0x00   ; N
        .byte 0x38, 0x44, 0x44, 0x44, 0x44, 0x44, 0x38, 0x00   ; O
        .byte 0x78, 0x44, 0x44, 0x78, 0x40, 0x40, 0x40, 0x00   ; P
        .byte 0x38, 0x44, 0x44, 0x44, 0x54, 0x48, 0x34, 0x00   ; Q
        .byte 0x78, 0x44, 0x44, 0x78, 0x50, 0x48, 0x44, 0x00   ; R
        .byte 0x3C, 0x40, 0x40, 0x38, 0x04, 0x04, 0x78, 0x00   ; S
        .byte 0x7C, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x00   ; T
        .byte 0x44, 0x44, 0x44, 0x44, 0x44, 0x44, 0x38, 0x00   ; U
        .byte 0x44, 0x44, 0x44, 0x44, 0x44, 0x28, 0x10, 0x00   ; V
        .byte 0x44, 0x44, 0x44, 0x54, 0x54, 0x54, 0x28, 0x00   ; W
        .byte 0x44, 0x44, 0x28, 0x10, 0x28, 0x44, 0x44, 0x00   ; X
        .byte 0x44, 0x44, 0x28, 0x10, 0x10, 0x10, 0x10, 0x00   ; Y
        .byte 0x7C, 0x04, 0x08, 0x10, 0x20, 0x40, 0x7C, 0x00   ; Z

; =======================================================================================
; Interrupts. The vectors lie at the top of the address space, where the cartridge is
; mirrored, so the handlers are placed near them (in the same mirror) for a short jump
; that changes no register.

        .org 0xFFFFF800

; Level 4, the frame tick: acknowledge the video unit and count. The main loop does the work.
video_interrupt:
        add -8, sp
        st.w r10, 0[sp]
        st.w r11, 4[sp]
        movw VIP, r10
        ld.h INTPND[r10], r11
        st.h r11, INTCLR[r10]
        ld.w V_VSYNC[gp], r11
        add 1, r11
        st.w r11, V_VSYNC[gp]
        ld.w 4[sp], r11
        ld.w 0[sp], r10
        add 8, sp
        reti

; Level 1, the timer: start the count again from the reload value (so that the period is
; TIMER_PERIOD from here), clear the zero status with Z-Stat-Clr, and count.
timer_interrupt:
        add -8, sp
        st.w r10, 0[sp]
        st.w r11, 4[sp]
        movw HWREGS, r10
        movea TIMER_PERIOD & 0xFF, r0, r11
        st.b r11, TLR[r10]
        movea TIMER_PERIOD >> 8, r0, r11
        st.b r11, THR[r10]
        mov 0x0D, r11
        st.b r11, TCR[r10]
        ld.w V_TICKS[gp], r11
        add 1, r11
        st.w r11, V_TICKS[gp]
        ld.w 4[sp], r11
        ld.w 0[sp], r10
        add 8, sp
        reti

; ---------------------------------------------------------------------------------------
; The cartridge header, in the last 544 bytes of the image.

        .org 0xFFFFFDE0
        .ascii "KORRIN DEMO"            ; title, 20 bytes, zero-padded
        .space 20 - 11, 0
        .space 5, 0                     ; reserved
        .ascii "KR"                     ; maker code
        .ascii "KDMO"                   ; game code
        .byte 0                         ; version 1.0

; Interrupt vectors: 16 bytes a level at 0xFFFFFE00 + 16 x level. Levels we do not enable
; return at once.
        .org 0xFFFFFE00
        reti                            ; 0 keypad
        .org 0xFFFFFE10
        jr timer_interrupt              ; 1 timer
        .org 0xFFFFFE20
        reti                            ; 2 cartridge
        .org 0xFFFFFE30
        reti                            ; 3 link port
        .org 0xFFFFFE40
        jr video_interrupt              ; 4 video

; Reset: the processor starts at 0xFFFFFFF0.
        .org 0xFFFFFFF0
        movhi hi(start), r0, r1
        movea lo(start), r1, r1
        jmp [r1]
