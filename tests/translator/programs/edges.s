| Translator fixture: the sites the edge-case tests enter directly, at
| fixed addresses. The reset code only idles.
    .org 0
    .long 0x0041FFF0
    .long start
    .org 0x14
    .long zero_divide
    .org 0x80
    .long trap0
    .org 0x100                   | unused vectors: the sites, as code the walk starts from
    .long spin_bra, spin_beq, 0x1020, divide, loop, calls, 0x1080, 0x1090, 0x1FFA, 0x3FFC, kinds, skips

    .org 0x400
start:
    bra.s start

    .org 0x1000
spin_bra:                        | 0x1000: BRA to itself
    bra.s spin_bra
    .org 0x1010
spin_beq:                        | 0x1010: taken while Z is set
    beq.s spin_beq
    rts                          | 0x1012
    .org 0x1020
    rts                          | 0x1020
    .org 0x1030
divide:                          | 0x1030: an inline step that can trap
    divu.w %d1,%d0
    moveq #1,%d2
    rts
    .org 0x1040
loop:                            | 0x1040: a DBF loop with a byte branch inside
    addq.w #1,%d2
    cmp.w #3,%d2
    bne.s 1f
    addq.w #1,%d3
1:  dbra %d0,loop
    rts
    .org 0x1060
calls:                           | 0x1060: calls in the page and out of it
    bsr.s inpage
    jsr (0x2002).l
    bra.s calls_end
inpage:
    addq.l #1,%d4
    rts
calls_end:
    jmp (calls_done).l
calls_done:
    rts
    .org 0x1080
    move.w #0x2700,%sr           | 0x1080: tail step that runs on to 0x1084
    rts
    .org 0x1090
    trap #0                      | 0x1090: tail step into the handler
    rts

    .org 0x1100
kinds:                           | 0x1100: word and long branches, calls through registers
    tst.w %d0
    bne.w 1f
    addq.w #1,%d3
1:  beq.l 2f
    addq.w #1,%d3
2:  lea (sub_an).l,%a0
    jsr (%a0)
    jsr 2(%a0)
    lea (0x1200).l,%a1
    jsr (0,%a1,%d1.w*2)
    bsr.w sub_an
    jmp (kinds_end,%pc)
sub_an:
    nop
    rts
kinds_end:
    rts
    .org 0x1200
    rts
    .org 0x1300
skips:                           | 0x1300: branches over one register instruction each
    moveq #7,%d3
1:  lsr.l #1,%d0                 | a CRC step
    bcc.s 2f
    eori.l #0xEDB88320,%d0
2:  tst.b %d0
    bmi.s 3f
    swap %d1
3:  cmp.w %d1,%d0
    bhi.w 4f
    addq.l #4,%a0
4:  beq.s 5f
    lea 6(%a0,%d1.w),%a1
5:  bpl.s 6f
    exg %d0,%d1
6:  bvs.s 7f
    asl.w #3,%d1
7:  bge.s 8f
    neg.b %d0
8:  dbra %d3,1b
    rts

zero_divide:
    moveq #-1,%d2
    rte
trap0:
    rte

    .org 0x1FFA
    jsr (0x2002).l               | 0x1FFA: returns into the next page
    .org 0x2000
    rts                          | 0x2000
    rts                          | 0x2002
    .org 0x3FFC
    move.l #0xCAFEBABE,(0x400200).l  | 10 bytes from 0x3FFC, into page 0x4000
    rts                          | 0x4006
