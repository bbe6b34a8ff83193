| Sound processor load for the benchmark: starts all 32 ES5505 voices on
| looped samples, runs the DUART timer at about 1 kHz with a handler that
| retunes a voice, and spends the rest of the time in a busy loop over RAM
| and the shared RAM. Runs from the ROM window at 0xC00000.

        .include "sound_map.inc"

        .text
        .long   0x00008000
        .long   0x00C00000 + start

start:
        lea     handler(%pc),%a0
        move.l  %a0,(0x100).w
        lea     (ES_BASE).l,%a1
        moveq   #0,%d7                  | voice number
voice:
        move.w  %d7,(ES_PAGE).l
        move.w  #0x0003,(%a1)           | stop while programming
        move.w  %d7,%d0
        lsl.w   #5,%d0
        addi.w  #0x0200,%d0
        move.w  %d0,2(%a1)              | frequency
        move.w  #0,4(%a1)               | start high
        move.w  #0,6(%a1)               | start low
        move.w  #0x0001,8(%a1)          | end high: 0x40000 (128 words)
        move.w  #0,10(%a1)
        move.w  #0xFFF0,12(%a1)         | k2
        move.w  #0x8000,14(%a1)         | k1
        move.w  #0xC000,16(%a1)         | left volume
        move.w  #0xB000,18(%a1)         | right volume
        move.w  #0,20(%a1)              | accumulator
        move.w  #0,22(%a1)
        move.w  %d7,%d0
        andi.w  #3,%d0
        lsl.w   #8,%d0
        ori.w   #0x0C08,%d0             | channel pair, filter mode 3, loop
        move.w  %d0,(%a1)
        addq.w  #1,%d7
        cmpi.w  #32,%d7
        bne.s   voice
        move.w  #31,2*13(%a1)           | all voices active

        move.b  #0x40,(DUART_IVR).l
        move.b  #0x07,(DUART_CTUR).l    | 2000 ticks: about 1 kHz interrupts
        move.b  #0xD0,(DUART_CTLR).l
        move.b  #0x08,(DUART_IMR).l
        move.b  #0x60,(DUART_ACR).l
        move.w  #0x2000,%sr

busy:
        lea     (0x4000).w,%a2
        move.w  #255,%d6
        moveq   #0,%d1
sum:
        move.l  (%a2),%d2
        add.l   %d2,%d1
        rol.l   #3,%d1
        move.l  %d1,(%a2)+
        dbra    %d6,sum
        move.b  (0x140000).l,%d3        | poll the command byte
        add.b   %d3,%d1
        move.l  %d1,(0x3000).w
        bra.s   busy

handler:
        movem.l %d0/%a0,-(%sp)
        tst.b   (DUART_STOP).l
        addq.w  #1,(0x2000).w
        move.w  (0x2000).w,%d0
        andi.w  #31,%d0
        move.w  %d0,(ES_PAGE).l
        lsl.w   #4,%d0
        addi.w  #0x0300,%d0
        move.w  %d0,(ES_BASE+2).l       | retune that voice
        movem.l (%sp)+,%d0/%a0
        rte
