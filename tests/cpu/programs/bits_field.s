| Bit fields: 200 xorshift values packed into a stream with BFINS at a
| register offset that starts negative and widths 1-32, every third field
| inverted with BFCHG, then read back with BFEXTU, BFEXTS, BFFFO, BFTST,
| and the register forms run over the same values. The test rebuilds the
| stream and every table on the host. 68020 code.
    .text
    .org 0
    .long 0x8000            | initial SSP
    .long start

    .equ    STREAM, 0x10000     | 0x400 bytes; the field offsets count from STREAM + 0x80
    .equ    VALS, 0x11000       | the packed values
    .equ    EXTU, 0x11400
    .equ    EXTS, 0x11800
    .equ    FFO, 0x11C00
    .equ    TST, 0x12000        | SR after BFTST (words)
    .equ    REGX, 0x12200       | register-form results: extu, exts, ffo, ins, chg (5 longs each)
    .equ    N, 200
    .equ    START, -333

    .org 0x400
start:
| A: pack. d0 = xorshift state, d3 = bit offset, d4 = 7 * i, d5 = width
    lea     STREAM+0x80,%a0
    lea     VALS,%a1
    move.l  #0x2545F491,%d0
    move.l  #START,%d3
    moveq   #0,%d4
    moveq   #13,%d6
    moveq   #17,%d7
    move.w  #N-1,%d2
1:  move.l  %d0,%d1                 | x ^= x << 13; x ^= x >> 17; x ^= x << 5
    lsl.l   %d6,%d1
    eor.l   %d1,%d0
    move.l  %d0,%d1
    lsr.l   %d7,%d1
    eor.l   %d1,%d0
    move.l  %d0,%d1
    lsl.l   #5,%d1
    eor.l   %d1,%d0
    move.l  %d0,(%a1)+
    move.l  %d4,%d5
    andi.l  #31,%d5
    addq.l  #1,%d5                  | width 1-32 (32 reaches the field as 0)
    bfins   %d0,(%a0){%d3:%d5}
    add.l   %d5,%d3
    addq.l  #7,%d4
    dbra    %d2,1b

| B: invert every third field, walking the same offsets
    move.l  #START,%d3
    moveq   #0,%d4
    moveq   #0,%d1                  | i mod 3
    move.w  #N-1,%d2
2:  move.l  %d4,%d5
    andi.l  #31,%d5
    addq.l  #1,%d5
    tst.l   %d1
    bne.s   3f
    bfchg   (%a0){%d3:%d5}
3:  addq.l  #1,%d1
    cmpi.l  #3,%d1
    bne.s   4f
    moveq   #0,%d1
4:  add.l   %d5,%d3
    addq.l  #7,%d4
    dbra    %d2,2b

| C: read back
    lea     EXTU,%a1
    lea     EXTS,%a2
    lea     FFO,%a3
    lea     TST,%a4
    move.l  #START,%d3
    moveq   #0,%d4
    move.w  #N-1,%d2
5:  move.l  %d4,%d5
    andi.l  #31,%d5
    addq.l  #1,%d5
    bfextu  (%a0){%d3:%d5},%d0
    move.l  %d0,(%a1)+
    bfexts  (%a0){%d3:%d5},%d0
    move.l  %d0,(%a2)+
    bfffo   (%a0){%d3:%d5},%d0
    move.l  %d0,(%a3)+
    move.w  #0x1F,%ccr
    bftst   (%a0){%d3:%d5}
    move.w  %sr,(%a4)+
    add.l   %d5,%d3
    addq.l  #7,%d4
    dbra    %d2,5b

| D: register forms: value i at offset (3 * i) & 31 (from d3) and width d5
    lea     VALS,%a1
    lea     REGX,%a2
    moveq   #0,%d3
    moveq   #0,%d4
    move.w  #N-1,%d2
6:  move.l  (%a1)+,%d6
    move.l  %d4,%d5
    andi.l  #31,%d5
    addq.l  #1,%d5
    bfextu  %d6{%d3:%d5},%d0
    move.l  %d0,(%a2)+
    bfexts  %d6{%d3:%d5},%d0
    move.l  %d0,(%a2)+
    bfffo   %d6{%d3:%d5},%d0
    move.l  %d0,(%a2)+
    move.l  %d6,%d0
    not.l   %d0
    move.l  %d6,%d1
    bfins   %d0,%d1{%d3:%d5}
    move.l  %d1,(%a2)+
    bfchg   %d6{%d3:%d5}
    move.l  %d6,(%a2)+
    addq.l  #3,%d3
    addq.l  #7,%d4
    dbra    %d2,6b
    stop    #0x2700
