| Main processor of the machine used by the adapter and snapshot tests: a
| busy main loop that changes the palette, and a level-2 handler that kicks
| the watchdog, counts frames, samples the inputs, keeps a score in RAM and
| passes a command byte to the sound processor.
    .text
    .org 0
    .long 0x0041FF00
    .long start
    .org 0x68
    .long irq2
    .long irq3
    .org 0x400
start:
    move.w  #0,(0xC80000).l            | let the sound processor run
    move.w  #0x2000,%sr
    moveq   #0,%d7
loop:
    addq.l  #1,%d7
    move.l  %d7,(0x400100).l
    move.l  %d7,%d0
    lsr.l   #4,%d0
    move.w  %d0,(0x440000).l           | background colour follows the loop
    move.w  %d0,(0x440002).l
    bra.s   loop

irq2:
    movem.l %d0-%d2/%a0,-(%sp)
    move.w  #0,(0x4A0000).l            | watchdog
    addq.l  #1,(0x400000).l            | frames
    move.l  (0x4A0004).l,%d0           | latch and player 1 port
    move.l  %d0,(0x400004).l
    move.l  (0x4A0014).l,%d0
    move.l  %d0,(0x400008).l
    move.l  (0x400000).l,%d1
    mulu.w  #123,%d1
    move.l  %d1,(SCORE).l
    move.b  %d1,(0xC00000).l           | command byte for the sound side
    move.b  (0xC00001).l,(0x40000C).l  | its answer
    movem.l (%sp)+,%d0-%d2/%a0
    rte
irq3:
    addq.l  #1,(0x400010).l
    rte
    .equ SCORE, 0x41B1D8
