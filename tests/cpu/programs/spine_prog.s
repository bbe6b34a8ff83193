| Self-checking run over moves, addressing modes, branches, DBcc loops,
| subroutines and MOVEM/MOVEP/LINK. Results go to 0x10000 onwards; the test
| recomputes each one on the host.
    .text
    .org 0
    .long 0x8000            | initial SSP
    .long start
    .org 0x400
start:
| A: copy 16 longs with (An)+ -> (An)+ in a DBRA loop
    lea     src(%pc),%a0
    lea     0x10000,%a1
    moveq   #15,%d7
1:  move.l  (%a0)+,(%a1)+
    dbra    %d7,1b
| B: the 64 source bytes reversed with -(An) -> (An)+
    lea     src+64(%pc),%a0
    lea     0x10040,%a1
    moveq   #63,%d7
2:  move.b  -(%a0),(%a1)+
    dbra    %d7,2b
| C: words through (d16,An), (d8,An,Xn.w*2), abs.W/abs.L destinations
    lea     src(%pc),%a0
    lea     0x10080,%a1
    moveq   #0,%d0
3:  move.w  (%a0,%d0.w*2),%d1       | brief index with scale
    move.w  %d1,6(%a1)              | (d16,An) destination
    move.w  2(%a0,%d0.l*2),(%a1)    | (d8,An,Xn) source
    addq.l  #8,%a1
    addq.w  #1,%d0
    cmpi.w  #8,%d0
    bne.s   3b
    move.l  #0x13579BDF,(0x100C0).l
    move.w  #0x2468,(0x7FF0).w
    move.w  (0x7FF0).w,0x100C4
| D: memory indirect through a pointer table (full-format extension words)
    lea     ptrs(%pc),%a0
    moveq   #1,%d1
    move.l  ([0,%a0],%d1.l*4,4),0x100C8     | post-indexed: *(ptrs) + 4 + 4
    move.l  ([4,%a0,%d1.l*4],8),0x100CC     | pre-indexed: *(ptrs+8) + 8
    move.l  ([ptrs,%pc]),0x100D0            | PC-relative indirect, no index
    lea     (0x120,%a0,%d1.l*8),%a2         | full-format, no indirection
    move.l  %a2,0x100D4
    move.w  (table2,%pc,%d1.w*2),0x100D8    | (d8,PC,Xn)
    move.w  table2(%pc),0x100DA             | (d16,PC)
| E: MOVEP, SWAP, EXG, MOVEQ, MOVEA sign extension
    move.l  #0x11223344,%d0
    lea     0x100E0,%a0
    movep.l %d0,0(%a0)
    moveq   #0,%d2
    movep.w 2(%a0),%d2                      | 0x2233 from the odd-step bytes
    move.l  %d2,0x100E8
    swap    %d0
    move.l  %d0,0x100EC
    movea.w #0x8000,%a3
    exg     %d0,%a3
    move.l  %d0,0x100F0
    moveq   #-3,%d4
    move.l  %d4,0x100F4
| F: recursion with LINK/UNLK, MOVEM and JSR/BSR: fib(15) = 610
    moveq   #15,%d0
    bsr.w   fib
    move.l  %d0,0x10100
    pea     0x1234
    move.l  (%sp)+,0x10104
| G: conditions: for every CCR value 0-31, Scc of all 16 conditions
    lea     0x10200,%a1
    moveq   #0,%d5
4:  move.w  %d5,%ccr
    st      (%a1)+
    sf      (%a1)+
    shi     (%a1)+
    sls     (%a1)+
    scc     (%a1)+
    scs     (%a1)+
    sne     (%a1)+
    seq     (%a1)+
    svc     (%a1)+
    svs     (%a1)+
    spl     (%a1)+
    smi     (%a1)+
    sge     (%a1)+
    slt     (%a1)+
    sgt     (%a1)+
    sle     (%a1)+
| and the same conditions through Bcc.B and Bcc.W: one bit per taken branch
    moveq   #0,%d6
    move.w  %d5,%ccr
    bhi.s   5f
    bra.s   6f
5:  bset    #2,%d6
6:  move.w  %d5,%ccr
    bls.w   7f
    bra.s   8f
7:  bset    #3,%d6
8:  move.w  %d5,%ccr
    bge.s   9f
    bra.s   10f
9:  bset    #12,%d6
10: move.w  %d5,%ccr
    ble.w   11f
    bra.s   12f
11: bset    #15,%d6
12: move.w  %d5,%ccr
    bvs.s   13f
    bra.s   14f
13: bset    #9,%d6
14: move.w  %d6,0x10400-0x10200(%a1)        | into 0x10400 + 16 * (n + 1) - 16... see test
    addq.w  #1,%d5
    cmpi.w  #32,%d5
    bne.w   4b
| H: DBcc that stops on its condition: find the first zero byte
    lea     zstr(%pc),%a0
    moveq   #99,%d0
15: tst.b   (%a0)+
    dbeq    %d0,15b
    move.l  %d0,0x10108
    move.l  %a0,0x1010C
    move.l  #0xC0DEC0DE,0x10FFC
    stop    #0x2700

| fib(d0) -> d0, recursive, with a frame and saved registers
fib:
    link    %a6,#-4
    movem.l %d1-%d2,-(%sp)
    cmpi.l  #2,%d0
    blt.s   21f
    move.l  %d0,%d2
    subq.l  #1,%d0
    jsr     (fib).l
    move.l  %d0,%d1
    move.l  %d2,%d0
    subq.l  #2,%d0
    bsr.s   fib
    add.l   %d1,%d0
21: move.l  %d0,-4(%a6)
    movem.l (%sp)+,%d1-%d2
    move.l  -4(%a6),%d0
    unlk    %a6
    rts

    .align 4
src:
    .long 0x01020304,0x05060708,0x090A0B0C,0x0D0E0F10
    .long 0x11121314,0x15161718,0x191A1B1C,0x1D1E1F20
    .long 0x80818283,0x84858687,0x88898A8B,0x8C8D8E8F
    .long 0xF0F1F2F3,0xF4F5F6F7,0xF8F9FAFB,0xFCFDFEFF
ptrs:
    .long data1, data2, data3
data1:
    .long 0xA1A1A1A1, 0xA2A2A2A2, 0xA3A3A3A3
data2:
    .long 0xB1B1B1B1, 0xB2B2B2B2, 0xB3B3B3B3, 0xB4B4B4B4
data3:
    .long 0xC1C1C1C1, 0xC2C2C2C2, 0xC3C3C3C3, 0xC4C4C4C4
table2:
    .word 0x1111, 0x2222, 0x3333
zstr:
    .byte 5, 4, 3, 0, 7, 0
