| Sound processor: DUART in timer mode, counting level-6 interrupts.
| The test puts ACR, CTUR and CTLR at 0x3000-0x3002 of sound RAM before
| releasing the reset; the count goes to 0x2000 (long).
| The program runs from the ROM window at 0xC00000, so code is PC-relative.

        .include "sound_map.inc"
        .equ    COUNT,      0x2000
        .equ    PARAMS,     0x3000

        .text
        .long   0x00008000              | reset stack pointer
        .long   0x00C00000 + start      | reset program counter

start:
        lea     handler(%pc),%a0
        move.l  %a0,(0x100).w           | vector 0x40
        clr.l   (COUNT).w
        move.b  #0x40,(DUART_IVR).l
        move.b  (PARAMS+1).w,(DUART_CTUR).l
        move.b  (PARAMS+2).w,(DUART_CTLR).l
        move.b  #0x08,(DUART_IMR).l
        move.b  (PARAMS).w,(DUART_ACR).l   | setting ACR bit 6 starts the timer
idle:
        stop    #0x2000
        bra.s   idle

handler:
        tst.b   (DUART_STOP).l          | clears the ready bit; the timer runs on
        addq.l  #1,(COUNT).w
        rte
