| Multiply/divide sweep. The host writes at 0x10000: word n-1, word "run
| the long forms"; at 0x10010 n records of 16 bytes {a.l, b.l, h.l, ccr.w,
| pad}. For every record and form the program stores at 0x20000 on: D0.l,
| D3.l, SR.w, the zero-divide marker and a pad byte (12 bytes per form,
| 13 forms per record; the long forms' slots stay zero when skipped).
| Done: 0xDEADBEEF at 0x1FFF0.

        .equ    marker, 0x1FF00
        .equ    header, 0x10000
        .equ    records, 0x10010
        .equ    results, 0x20000

        .org    0
        .long   0x8000, start
        .org    0x14
        .long   zero_divide

        .macro  T insn
        move.l  (%a0),%d0
        move.l  4(%a0),%d1
        move.l  8(%a0),%d3
        move.w  12(%a0),%ccr
        \insn
        move.w  %sr,%d4
        move.l  %d0,(%a1)+
        move.l  %d3,(%a1)+
        move.w  %d4,(%a1)+
        move.b  (marker).l,(%a1)+
        move.b  %d5,(marker).l
        move.b  %d5,(%a1)+
        .endm

        .org    0x400
start:  moveq   #0,%d5
        move.b  %d5,(marker).l
        lea     (records).l,%a0
        lea     (results).l,%a1
        move.w  (header).l,%d7
loop:   T       "mulu.w %d1,%d0"
        T       "muls.w %d1,%d0"
        T       "divu.w %d1,%d0"
        T       "divs.w %d1,%d0"
        move.w  (header+2).l,%d6
        beq     skip
        T       "mulu.l %d1,%d0"
        T       "muls.l %d1,%d0"
        T       "mulu.l %d1,%d3:%d0"
        T       "muls.l %d1,%d3:%d0"
        T       "divu.l %d1,%d0"
        T       "divul.l %d1,%d3:%d0"
        T       "divsl.l %d1,%d3:%d0"
        T       "divu.l %d1,%d3:%d0"
        T       "divs.l %d1,%d3:%d0"
        bra     next
skip:   lea     9*12(%a1),%a1
next:   lea     16(%a0),%a0
        dbra    %d7,loop
        move.l  #0xDEADBEEF,(0x1FFF0).l
done:   bra.s   done

zero_divide:
        move.b  #1,(marker).l
        rte
