| Sound processor: DUART in counter mode, counting level-6 interrupts.
| The ready bit can only be cleared by the stop command, which stops a
| counter, so the handler masks the interrupt instead and the main loop
| unmasks it when the counter's high byte wraps round (a new expiry).
| Parameters at 0x3000: ACR, CTUR, CTLR. Count at 0x2000 (long).

        .include "sound_map.inc"
        .equ    COUNT,       0x2000
        .equ    PARAMS,      0x3000

        .text
        .long   0x00008000
        .long   0x00C00000 + start

start:
        lea     handler(%pc),%a0
        move.l  %a0,(0x100).w
        clr.l   (COUNT).w
        move.b  #0x40,(DUART_IVR).l
        move.b  (PARAMS).w,(DUART_ACR).l
        move.b  (PARAMS+1).w,(DUART_CTUR).l
        move.b  (PARAMS+2).w,(DUART_CTLR).l
        tst.b   (DUART_START).l         | start the counter, masked: the
                                        | first expiry is found by the poll too
        move.w  #0x2000,%sr
        moveq   #0,%d1
        move.b  (DUART_CTUR).l,%d1      | counter high byte
poll:
        move.b  (DUART_CTUR).l,%d0
        cmp.b   %d1,%d0
        bhi.s   wrapped
        move.b  %d0,%d1                 | still counting down
        bra.s   poll
wrapped:
        move.b  %d0,%d1
        move.b  #0x08,(DUART_IMR).l     | take the new expiry
        bra.s   poll

handler:
        move.b  #0x00,(DUART_IMR).l
        addq.l  #1,(COUNT).w
        rte
