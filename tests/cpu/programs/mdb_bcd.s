| Decimal sweep and adder chains. The host writes at 0x10000: word "run the
| chains" (68020 only), word k-1; at 0x10010 the 100 BCD bytes 00-99; at
| 0x50000 k records of two 8-byte BCD numbers A, B.
| Sweep, at 0x20000: for each destination i and source j, ABCD and SBCD
| with X clear and set (result byte, CCR byte each), then NBCD of i with
| X clear and set; Z is set before every operation.
| Chains, 48 bytes per record at 0x60000: A+B (8), SR, A-B (8), SR, the
| sum unpacked to ASCII (16; each byte's high digit lands at the higher
| address), that ASCII packed again (8), pad (2).
| Done: 0xDEADBEEF at 0x1FFF0.

        .equ    header, 0x10000
        .equ    digits, 0x10010
        .equ    sweep, 0x20000
        .equ    pairs, 0x50000
        .equ    chains, 0x60000

        .org    0
        .long   0x8000, start

        .macro  BIN insn, ccr
        move.b  (%a2),%d0
        move.b  (%a3),%d1
        move.w  #\ccr,%ccr
        \insn   %d1,%d0
        move.w  %sr,%d2
        move.b  %d0,(%a1)+
        move.b  %d2,(%a1)+
        .endm

        .macro  NEG ccr
        move.b  (%a2),%d0
        move.w  #\ccr,%ccr
        nbcd    %d0
        move.w  %sr,%d2
        move.b  %d0,(%a1)+
        move.b  %d2,(%a1)+
        .endm

        .org    0x400
start:  lea     (sweep).l,%a1
        lea     (digits).l,%a2
        move.w  #99,%d6
iloop:  lea     (digits).l,%a3
        move.w  #99,%d5
jloop:  BIN     abcd, 0x04
        BIN     abcd, 0x14
        BIN     sbcd, 0x04
        BIN     sbcd, 0x14
        lea     1(%a3),%a3
        dbra    %d5,jloop
        NEG     0x04
        NEG     0x14
        lea     1(%a2),%a2
        dbra    %d6,iloop

        move.w  (header).l,%d6
        beq     finish
        lea     (pairs).l,%a0
        lea     (chains).l,%a1
        move.w  (header+2).l,%d7
cloop:  move.l  (%a0),(%a1)
        move.l  4(%a0),4(%a1)
        lea     8(%a1),%a4
        lea     16(%a0),%a3
        move.w  #7,%d6
        move.w  #0x04,%ccr
1:      abcd    -(%a3),-(%a4)
        dbra    %d6,1b
        move.w  %sr,8(%a1)

        move.l  (%a0),10(%a1)
        move.l  4(%a0),14(%a1)
        lea     18(%a1),%a4
        lea     16(%a0),%a3
        move.w  #7,%d6
        move.w  #0x04,%ccr
2:      sbcd    -(%a3),-(%a4)
        dbra    %d6,2b
        move.w  %sr,18(%a1)

        lea     8(%a1),%a3
        lea     36(%a1),%a4
        move.w  #7,%d6
3:      unpk    -(%a3),-(%a4),#0x3030
        dbra    %d6,3b

        lea     36(%a1),%a3
        lea     44(%a1),%a4
        move.w  #7,%d6
4:      pack    -(%a3),-(%a4),#0xCFD0
        dbra    %d6,4b

        lea     16(%a0),%a0
        lea     48(%a1),%a1
        dbra    %d7,cloop

finish: move.l  #0xDEADBEEF,(0x1FFF0).l
done:   bra.s   done
