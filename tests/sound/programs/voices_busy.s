| Sound processor: busy sound made by the program itself. Starts 24 voices
| (every filter mode, channel pair and loop kind), then a DUART timer
| interrupt at about 2 kHz changes one voice's volume, coefficient, filter
| mode, bank and pitch at a time, reads its accumulator and the interrupt
| vector into RAM, and sometimes moves the volume chip; the main loop writes
| filter state. Runs from the ROM window at 0xC00000.

        .include "sound_map.inc"
        .equ    TICKS,      0x2000      | word: interrupts taken
        .equ    LOG,        0x2100      | 256 words: accumulator and vector reads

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
        mulu.w  #0x0529,%d0
        addi.w  #0x0100,%d0
        move.w  %d0,2(%a1)              | frequency
        move.w  %d7,%d0
        lsl.w   #2,%d0
        move.w  %d0,4(%a1)              | start high: voice x 4 x 0x40000
        move.w  #0,6(%a1)
        addq.w  #1,%d0
        move.w  %d0,8(%a1)              | end high: one 128-word block on
        move.w  %d7,%d0
        lsl.w   #8,%d0
        move.w  %d0,10(%a1)             | end low: a voice-dependent tail
        move.w  %d7,%d0
        mulu.w  #0x2710,%d0
        move.w  %d0,12(%a1)             | k2
        not.w   %d0
        move.w  %d0,14(%a1)             | k1
        move.w  %d7,%d0
        lsl.w   #3,%d0
        addi.w  #0x80,%d0
        lsl.w   #8,%d0
        move.w  %d0,16(%a1)             | left volume
        eori.w  #0x7F00,%d0
        move.w  %d0,18(%a1)             | right volume
        move.w  %d7,%d0
        lsl.w   #2,%d0
        move.w  %d0,20(%a1)             | accumulator at the start
        move.w  #0,22(%a1)
        move.w  %d7,%d0
        add.w   %d0,%d0
        lea     (BANKS).l,%a0
        move.w  %d7,(%a0,%d0.w)         | bank: the voice number AND 3
        move.w  %d7,%d0
        andi.w  #15,%d0
        lsl.w   #8,%d0                  | channel pair and filter mode
        move.w  %d7,%d1
        andi.w  #1,%d1
        lsl.w   #4,%d1
        or.w    %d1,%d0                 | odd voices bidirectional
        ori.w   #0x0028,%d0             | loop, interrupt enable
        move.w  %d0,(%a1)
        addq.w  #1,%d7
        cmpi.w  #24,%d7
        bne     voice
        move.w  #23,2*13(%a1)           | 24 voices active

        move.b  #0x40,(DUART_IVR).l
        move.b  #0x03,(DUART_CTUR).l    | 1000 ticks: about 2 kHz
        move.b  #0xE8,(DUART_CTLR).l
        move.b  #0x08,(DUART_IMR).l
        move.b  #0x60,(DUART_ACR).l
        move.w  #0x2000,%sr

        moveq   #0,%d5
busy:
        addq.w  #1,%d5
        move.w  %d5,%d0
        andi.w  #31,%d0
        addi.w  #32,%d0
        move.w  #0x2700,%sr             | the page is shared with the handler
        move.w  %d0,(ES_PAGE).l
        move.w  %d5,%d1
        andi.w  #7,%d1
        addq.w  #1,%d1
        add.w   %d1,%d1
        move.w  %d5,%d2
        mulu.w  #0x9E37,%d2
        move.w  %d2,(%a1,%d1.w)         | filter state register 1-8
        move.w  #0x2000,%sr
        move.w  #200,%d6
spin:
        dbra    %d6,spin
        bra.s   busy

handler:
        movem.l %d0-%d2/%a0,-(%sp)
        tst.b   (DUART_STOP).l
        addq.w  #1,(TICKS).w
        move.w  (TICKS).w,%d1
        move.w  %d1,%d0
        andi.w  #15,%d0
        addq.w  #8,%d0                  | voices 8-23
        move.w  %d0,(ES_PAGE).l
        move.w  %d1,%d2
        lsl.w   #5,%d2
        move.w  %d2,16(%a1)             | left volume
        move.w  %d2,14(%a1)             | k1
        move.w  (%a1),%d2
        btst    #4,%d1
        beq.s   same_mode
        eori.w  #0x0400,%d2             | another filter mode
        move.w  %d2,(%a1)
same_mode:
        move.w  %d1,%d2
        mulu.w  #0x0123,%d2
        move.w  %d2,2(%a1)              | retune
        move.w  %d1,%d2
        andi.w  #0xFF,%d2
        add.w   %d2,%d2
        lea     (LOG).w,%a0
        move.w  20(%a1),(%a0,%d2.w)     | accumulator high
        move.w  2*14(%a1),%d2
        add.w   %d2,(%a0)               | interrupt vector
        move.w  %d0,%d2
        add.w   %d2,%d2
        lea     (BANKS).l,%a0
        move.w  %d1,(%a0,%d2.w)
        andi.w  #63,%d1
        bne.s   done
        move.w  (TICKS).w,%d1
        lsr.w   #6,%d1
        andi.w  #3,%d1
        ori.w   #0x04,%d1
        lsl.w   #8,%d1
        move.w  %d1,(VOLUME).l          | select a channel, enabled
        move.w  (TICKS).w,%d1
        andi.w  #15,%d1
        ori.w   #0x30,%d1
        lsl.w   #8,%d1
        move.w  %d1,(VOLUME+2).l        | its attenuation, 48-63
done:
        movem.l (%sp)+,%d0-%d2/%a0
        rte
