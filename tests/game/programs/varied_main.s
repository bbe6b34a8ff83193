| Main processor of the machine that the snapshot property test drives: every
| frame the level-2 handler turns the inputs into one EEPROM action (reads
| with hundreds of clocks, commands left half-sent, writes, erases) and one
| command byte for the sound processor, and holds the sound processor in
| reset while coin is pressed. The busy loop mixes the results into the
| background colour, so any difference shows in the picture.
        .equ    PORT, 0x4A0013
        .equ    CS, 0x10
        .equ    CLK, 0x08
        .equ    FRAMES, 0x400000
        .equ    MIX, 0x400004
        .equ    EESUM, 0x400008
        .equ    CMD, 0x40000C

        .text
        .org    0
        .long   0x0041FF00
        .long   start
        .org    0x68
        .long   irq2
        .long   irq3
        .org    0x400
start:
        move.w  #0,(0xC80000).l         | let the sound processor run
        move.w  #0x2000,%sr
        moveq   #0,%d7
        moveq   #1,%d6
loop:
        addq.l  #1,%d7
        move.l  (MIX).l,%d0
        add.l   %d7,%d0
        mulu.w  #0x9E37,%d6             | uneven instruction times
        addq.l  #3,%d6
        move.l  %d6,%d1
        andi.l  #0xFFFF,%d1
        addq.l  #1,%d1
        move.l  %d0,%d2
        divu.w  %d1,%d2
        lsr.l   #4,%d0
        move.w  %d0,(0x440000).l        | background colour
        bra.s   loop

irq3:
        addq.l  #1,(0x400010).l
        rte

irq2:
        movem.l %d0-%d7/%a0,-(%sp)
        move.w  #0,(0x4A0000).l         | watchdog
        addq.l  #1,(FRAMES).l
        | The command word: joysticks in bits 0-7, buttons A-C in 8-10 and
        | 12-14, the start buttons in 11 and 15 (inputs are active low).
        move.l  (0x4A0004).l,%d0
        not.l   %d0
        andi.l  #0xFF,%d0
        move.l  (0x4A0000).l,%d1
        not.l   %d1
        move.l  %d1,%d2
        andi.l  #0x77,%d2
        lsl.l   #8,%d2
        or.l    %d2,%d0
        btst    #12,%d1
        beq.s   1f
        bset    #11,%d0
1:      btst    #13,%d1
        beq.s   2f
        bset    #15,%d0
2:      move.w  %d0,(CMD).l
        | Coin holds the sound processor in reset, else it runs.
        btst    #20,%d1                 | system byte bit 4 (in bits 16-23)
        beq.s   3f
        move.w  #0,(0xC80100).l
        bra.s   4f
3:      move.w  #0,(0xC80000).l
4:      move.w  (CMD).l,%d4
        bsr     eeprom_action
        move.b  (0x4A0001).l,%d0        | data-out joins the sum
        andi.l  #1,%d0
        move.l  (EESUM).l,%d1
        add.l   %d1,%d1
        add.l   %d0,%d1
        move.l  %d1,(EESUM).l
        move.w  (CMD).l,%d0
        lsr.w   #8,%d0
        move.b  %d0,(0xC00000).l        | command byte for the sound side
        moveq   #0,%d0
        move.b  (0xC00001).l,%d0        | its answer
        lsl.l   #8,%d0
        add.l   (EESUM).l,%d0
        add.l   (FRAMES).l,%d0
        move.l  %d0,(MIX).l
        movem.l (%sp)+,%d0-%d7/%a0
        rte

| One EEPROM action chosen by bits 0-2 of %d4; bits 3-8 are its parameter.
eeprom_action:
        move.l  %d4,%d3
        lsr.l   #3,%d3
        andi.l  #0x3F,%d3               | parameter p
        move.l  %d4,%d5
        andi.l  #7,%d5
        beq     ee_none
        subq.l  #1,%d5
        beq     ee_read
        subq.l  #1,%d5
        beq     ee_deselect
        subq.l  #1,%d5
        beq     ee_partial
        subq.l  #1,%d5
        beq     ee_ewen
        subq.l  #1,%d5
        beq     ee_write
        subq.l  #1,%d5
        beq     ee_clocks
        bra     ee_misc

ee_none:
        rts

| READ of address p, then 64 x (bits 9-11 of the command) + p read clocks,
| left selected in the read state.
ee_read:
        move.l  %d3,%d1
        ori.l   #0x180,%d1
        bsr     command
        move.l  %d4,%d2
        lsr.l   #8,%d2
        lsr.l   #1,%d2
        andi.l  #7,%d2
        lsl.l   #6,%d2
        add.l   %d3,%d2
er_loop:
        moveq   #0,%d0
        bsr     clock_bit
        move.l  (EESUM).l,%d1
        add.l   %d1,%d1
        add.l   %d0,%d1
        move.l  %d1,(EESUM).l
        dbra    %d2,er_loop
        rts

ee_deselect:
        bra     deselect

| The start bit and the first (p AND 15) bits of a command taken from the
| frame count: selected, receiving, reading or receiving data.
ee_partial:
        move.b  #CS,(PORT).l
        move.l  (FRAMES).l,%d1
        mulu.w  #0x5BD1,%d1
        bset    #15,%d1
        move.l  %d3,%d2
        andi.l  #15,%d2
        beq.s   ep_done
        subq.l  #1,%d2
        moveq   #15,%d5
ep_loop:
        moveq   #0,%d0
        btst    %d5,%d1
        beq.s   5f
        moveq   #1,%d0
5:      bsr     clock_bit
        subq.l  #1,%d5
        dbra    %d2,ep_loop
ep_done:
        rts

ee_ewen:
        move.l  #0x130,%d1
        bsr     command
        bra     deselect

| WRITE of the frame count to address p.
ee_write:
        move.l  %d3,%d1
        ori.l   #0x140,%d1
        bsr     command
        move.l  (FRAMES).l,%d1
        moveq   #15,%d2
        bsr     send_bits
        bra     deselect

| p AND 31 clocks with data-in = bit 9 of the command, in whatever state.
ee_clocks:
        move.l  %d3,%d2
        andi.l  #31,%d2
ec_loop:
        moveq   #0,%d0
        btst    #9,%d4
        beq.s   6f
        moveq   #1,%d0
6:      bsr     clock_bit
        dbra    %d2,ec_loop
        rts

| EWDS, ERAL, WRAL of the frame count, or ERASE of address p.
ee_misc:
        move.l  %d3,%d5
        andi.l  #3,%d5
        beq.s   em_ewds
        subq.l  #1,%d5
        beq.s   em_eral
        subq.l  #1,%d5
        beq.s   em_wral
        move.l  %d3,%d1
        ori.l   #0x1C0,%d1
        bsr     command
        bra     deselect
em_ewds:
        move.l  #0x100,%d1
        bsr     command
        bra     deselect
em_eral:
        move.l  #0x120,%d1
        bsr     command
        bra     deselect
em_wral:
        move.l  #0x110,%d1
        bsr     command
        move.l  (FRAMES).l,%d1
        moveq   #15,%d2
        bsr     send_bits
        bra     deselect

        .include "eeprom_bits.inc"
