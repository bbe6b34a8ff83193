| Sound processor of the snapshot property test's machine: each new command
| byte from the main processor starts or stops a voice, changes the number
| of active voices, or starts or stops the DUART timer in timer or counter
| mode at either clock. The level-6 handler counts the timer's interrupts,
| and the count sets the next voice's pitch and the answer byte.
| The program runs from the ROM window at 0xC00000, so code is PC-relative.
        .equ    VOICE, 0x200000
        .include "sound_map.inc"
        .equ    TICKS, 0x2000
        .equ    LAST, 0x2004
        .equ    COUNTER, 0x2006         | nonzero: counter mode, restart on ack
        .equ    LOOPS, 0x2008

        .text
        .long   0x00008000
        .long   0x00C00000 + start

start:
        lea     handler(%pc),%a0
        move.l  %a0,(0x100).w           | vector 0x40
        move.b  #0x40,(DUART_IVR).l
        move.b  #0x08,(DUART_IMR).l
        move.w  #0x2000,%sr
idle:
        addq.l  #1,(LOOPS).w
        moveq   #0,%d0
        move.b  (0x140000).l,%d0
        cmp.w   (LAST).w,%d0
        beq.s   idle
        move.w  %d0,(LAST).w
        bsr.s   act
        move.l  (TICKS).w,%d1
        add.b   (LOOPS+3).w,%d1
        move.b  %d1,(0x140002).l        | the answer
        bra.s   idle

| Command %d0: bits 0-2 the action, bits 3-7 its parameter v.
act:
        move.l  %d0,%d3
        lsr.l   #3,%d3                  | v
        move.l  %d0,%d1
        andi.l  #7,%d1
        beq.s   a_none
        subq.l  #1,%d1
        beq.s   a_start
        subq.l  #1,%d1
        beq     a_stop
        subq.l  #1,%d1
        beq     a_active
        subq.l  #1,%d1
        beq     a_timer
        subq.l  #1,%d1
        beq     a_counter
        subq.l  #1,%d1
        beq     a_halt
        bra     a_start                 | 7: another voice
a_none:
        rts

| Voice v: looping (bidirectional for odd v) over the first 256 to 1024
| sample words, channel pair and filter mode from v, pitch from the ticks.
a_start:
        move.w  %d3,(VOICE+30).l        | page v
        move.w  #3,(VOICE+0).l          | stop while programming
        move.l  (TICKS).w,%d1
        lsl.l   #6,%d1
        add.l   %d3,%d1
        lsl.l   #5,%d1
        addi.l  #0x0400,%d1
        move.w  %d1,(VOICE+2).l         | frequency
        move.w  #0,(VOICE+4).l          | start
        move.w  #0,(VOICE+6).l
        move.l  %d3,%d1
        andi.l  #3,%d1
        addq.l  #1,%d1
        move.w  %d1,(VOICE+8).l         | end: (v AND 3) + 1 << 18
        move.w  #0,(VOICE+10).l
        move.w  #0,(VOICE+20).l         | accumulator
        move.w  #0,(VOICE+22).l
        move.l  %d3,%d1
        lsl.l   #8,%d1
        lsl.l   #3,%d1
        ori.w   #0x8000,%d1
        move.w  %d1,(VOICE+14).l        | k1
        not.w   %d1
        ori.w   #0x4000,%d1
        move.w  %d1,(VOICE+12).l        | k2
        move.w  #0xF000,(VOICE+16).l    | left volume
        move.w  #0xD000,(VOICE+18).l    | right volume
        move.l  %d3,%d1
        andi.l  #15,%d1
        lsl.l   #8,%d1                  | channel pair and filter mode
        ori.w   #0x0008,%d1             | loop
        btst    #0,%d3
        beq.s   1f
        ori.w   #0x0010,%d1             | bidirectional
1:      move.w  %d1,(VOICE+0).l
        rts

a_stop:
        move.w  %d3,(VOICE+30).l
        move.w  #3,(VOICE+0).l
        rts

| Active voices: v, so the sample period (and the resampling step) changes.
a_active:
        move.w  %d3,(VOICE+26).l
        rts

| Timer mode (square wave), preload from v; 250 kHz clock for v >= 16.
a_timer:
        clr.w   (COUNTER).w
        move.b  #0,(DUART_ACR).l        | stops a running timer
        move.l  %d3,%d1
        lsl.l   #4,%d1
        move.b  %d1,(DUART_CTLR).l
        move.b  %d3,(DUART_CTUR).l
        move.b  #0x60,%d1
        cmpi.l  #16,%d3
        blt.s   2f
        move.b  #0x70,%d1
2:      move.b  %d1,(DUART_ACR).l       | setting bit 6 starts it
        rts

| Counter mode: an interrupt every 65536 ticks of 4 MHz (250 kHz for odd v).
a_counter:
        move.w  #1,(COUNTER).w
        move.b  #0,(DUART_ACR).l
        btst    #0,%d3
        beq.s   3f
        move.b  #0x30,(DUART_ACR).l
3:      tst.b   (DUART_START).l
        rts

| Stops the timer in either mode; it keeps its old event time.
a_halt:
        clr.w   (COUNTER).w
        move.b  #0,(DUART_ACR).l
        tst.b   (DUART_STOP).l
        rts

handler:
        tst.b   (DUART_STOP).l          | clears the ready bit
        tst.w   (COUNTER).w
        beq.s   4f
        tst.b   (DUART_START).l         | counter mode stopped on the ack
4:      addq.l  #1,(TICKS).w
        rte
