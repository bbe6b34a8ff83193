| Benchmark mix for the main processor model: moves, ALU, shifts, multiply,
| memory through the bus, DBcc and branches. Each outer pass is 517
| instructions and adds one to D7.
    .text
    .org 0
    .long 0x8000
    .long start
    .org 0x400
start:
    moveq   #0,%d7
    moveq   #1,%d2
outer:
    lea     0x10000,%a0
    lea     0x20000,%a1
    moveq   #63,%d0
inner:
    move.l  (%a0)+,%d1
    add.l   %d1,%d2
    eor.l   %d2,%d3
    lsl.l   #1,%d3
    mulu.w  %d2,%d4
    move.l  %d3,(%a1)+
    subq.l  #3,%d4
    dbra    %d0,inner
    addq.l  #1,%d7
    bra.s   outer
