| Sweep of the add, subtract, compare, negate, clear, test and extend forms
| over every pair of sixteen operands and four incoming condition codes.
| Each record is the SR right after the instruction (one word) and a long:
| the destination register, the memory destination zero-extended, or the
| stepped address register. The test recomputes every record on the host.
| 68000 code, so the same binary runs on both models.
    .text
    .org 0
    .long 0x8000            | initial SSP
    .long start

    .equ    OUT, 0x20000
    .equ    SCRATCH, 0x1F000
    .equ    DONE, 0x1EFFC

| Register form: d0 = a, d1 = b, "op d1,d0".
.macro BIN op
    move.l  %d2,%d0
    move.l  %d3,%d1
    move.w  %d4,%ccr
    \op     %d1,%d0
    move.w  %sr,(%a1)+
    move.l  %d0,(%a1)+
.endm

| Address register destination: a4 = a, "op d1,a4".
.macro ADR op
    movea.l %d2,%a4
    move.l  %d3,%d1
    move.w  %d4,%ccr
    \op     %d1,%a4
    move.w  %sr,(%a1)+
    move.l  %a4,(%a1)+
.endm

| Memory destination: (a2) = a, "op d1,(a2)"; record the sized result.
.macro MEM op, sz
    lea     SCRATCH,%a2
    move.\sz %d2,(%a2)
    move.l  %d3,%d1
    move.w  %d4,%ccr
    \op     %d1,(%a2)
    move.w  %sr,(%a1)+
    moveq   #0,%d0
    move.\sz (%a2),%d0
    move.l  %d0,(%a1)+
.endm

| -(a2) holds b, -(a3) holds a: "op -(a2),-(a3)".
.macro MX op, sz
    lea     SCRATCH+8,%a2
    lea     SCRATCH+16,%a3
    move.\sz %d3,-(%a2)
    move.\sz %d2,-(%a3)
    lea     SCRATCH+8,%a2
    lea     SCRATCH+16,%a3
    move.w  %d4,%ccr
    \op     -(%a2),-(%a3)
    move.w  %sr,(%a1)+
    moveq   #0,%d0
    move.\sz (%a3),%d0
    move.l  %d0,(%a1)+
.endm

| (a2) holds b, (a3) holds a: "cmpm (a2)+,(a3)+"; record the stepped a3.
.macro MM op, sz
    lea     SCRATCH,%a2
    lea     SCRATCH+8,%a3
    move.\sz %d3,(%a2)
    move.\sz %d2,(%a3)
    move.w  %d4,%ccr
    \op     (%a2)+,(%a3)+
    move.w  %sr,(%a1)+
    move.l  %a3,(%a1)+
.endm

| One operand in d0.
.macro UN op
    move.l  %d2,%d0
    move.w  %d4,%ccr
    \op     %d0
    move.w  %sr,(%a1)+
    move.l  %d0,(%a1)+
.endm

| One operand in memory.
.macro MUN op, sz
    lea     SCRATCH,%a2
    move.\sz %d2,(%a2)
    move.w  %d4,%ccr
    \op     (%a2)
    move.w  %sr,(%a1)+
    moveq   #0,%d0
    move.\sz (%a2),%d0
    move.l  %d0,(%a1)+
.endm

| Quick forms, q = 1..8, into d0 and into a4.
.macro QK op, reg
    .irp q,1,2,3,4,5,6,7,8
    move.l  %d2,%d0
    movea.l %d2,%a4
    move.w  %d4,%ccr
    \op     #\q,\reg
    move.w  %sr,(%a1)+
    move.l  \reg,(%a1)+
    .endr
.endm

    .org 0x400
start:
    lea     OUT,%a1
    lea     vals(%pc),%a5
| Pairs: d6 = 4 * i (a), d7 = 4 * j (b)
    moveq   #0,%d6
1:  moveq   #0,%d7
2:  move.l  (%a5,%d6.w),%d2
    move.l  (%a5,%d7.w),%d3
    lea     ccrs(%pc),%a6
    moveq   #3,%d5
3:  move.w  (%a6)+,%d4
    BIN     add.b
    BIN     add.w
    BIN     add.l
    BIN     addx.b
    BIN     addx.w
    BIN     addx.l
    BIN     sub.b
    BIN     sub.w
    BIN     sub.l
    BIN     subx.b
    BIN     subx.w
    BIN     subx.l
    BIN     cmp.b
    BIN     cmp.w
    BIN     cmp.l
    ADR     cmpa.w
    ADR     cmpa.l
    ADR     adda.w
    ADR     suba.l
    MEM     add.b, b
    MEM     add.w, w
    MEM     add.l, l
    MEM     sub.b, b
    MEM     sub.w, w
    MEM     sub.l, l
    MX      addx.b, b
    MX      addx.w, w
    MX      addx.l, l
    MX      subx.b, b
    MX      subx.w, w
    MX      subx.l, l
    MM      cmpm.b, b
    MM      cmpm.w, w
    MM      cmpm.l, l
    dbra    %d5,3b
    addq.w  #4,%d7
    cmpi.w  #64,%d7
    bne.w   2b
    addq.w  #4,%d6
    cmpi.w  #64,%d6
    bne.w   1b
| Single operands: d6 = 4 * i
    moveq   #0,%d6
4:  move.l  (%a5,%d6.w),%d2
    lea     ccrs(%pc),%a6
    moveq   #3,%d5
5:  move.w  (%a6)+,%d4
    UN      neg.b
    UN      neg.w
    UN      neg.l
    UN      negx.b
    UN      negx.w
    UN      negx.l
    UN      clr.b
    UN      clr.w
    UN      clr.l
    UN      tst.b
    UN      tst.w
    UN      tst.l
    UN      ext.w
    UN      ext.l
    MUN     neg.b, b
    MUN     neg.w, w
    MUN     neg.l, l
    MUN     negx.b, b
    MUN     negx.w, w
    MUN     negx.l, l
    QK      addq.b, %d0
    QK      addq.w, %d0
    QK      addq.l, %d0
    QK      subq.b, %d0
    QK      subq.w, %d0
    QK      subq.l, %d0
    QK      addq.w, %a4
    QK      subq.w, %a4
    dbra    %d5,5b
    addq.w  #4,%d6
    cmpi.w  #64,%d6
    bne.w   4b
    move.l  #0xC0DEC0DE,DONE
    stop    #0x2700

| X and Z in and out, all flags set, none set.
ccrs:
    .short  0x00, 0x04, 0x10, 0x1F
vals:
    .long   0, 1, 0x7F, 0x80, 0xFF, 0x100, 0x7FFF, 0x8000
    .long   0xFFFF, 0x10000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x12345678
    .long   0xFEDCBA98, 0x8001FF80
