| Instructions the translation leaves to the interpreter, one of each kind
| the conformance report must name; the program is translated, never run.
    .text
    .org 0
    .long 0x0041FF00
    .long start
    .org 0x400
start:
    bfextu  %d0{#4:#8},%d1
    move.w  %d0,%ccr
    move.w  %ccr,%d0
    ori.b   #1,%ccr
    andi.b  #0xFE,%ccr
    eori.b  #1,%ccr
    cmp2.l  (%a0),%d0
    chk2.w  (%a0),%d1
    tas     %d0
    mulu.l  %d1,%d2
    divu.l  %d1,%d2
    pack    %d0,%d1,#0
    unpk    %d0,%d1,#0
    movep.w 0(%a0),%d0
    bra.s   start
