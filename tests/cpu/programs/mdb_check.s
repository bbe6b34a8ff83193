| Bounds and read-modify-write sweep (68020). The host writes at 0x10000:
| word n-1 (bounds records), word m-1 (CAS records), word p-1 (CAS2
| records); bounds records at 0x40000, 24 bytes {lo.b, hi.b, lo.w, hi.w,
| pad.w, lo.l, hi.l, value.l, ccr.w, pad.w}; CAS records at 0x50000, 16
| bytes {mem.l, dc.l, du.l, ccr.w, pad.w}; CAS2 records at 0x54000, 32
| bytes {m1, m2, c1, c2, u1, u2, ccr.w, pad}; 256 bytes at 0x58000 for TAS.
| Results: bounds at 0x60000, 12 forms x {SR.w, trap marker, pad};
| CAS at 0x80000, 3 sizes x {cell.l, D0.l, SR.w, pad.w}; CAS2 at 0x88000,
| 2 sizes x {cell1.l, cell2.l, D0.l, D1.l, SR.w, pad.w}; TAS SR words at
| 0x8C000. Done: 0xDEADBEEF at 0x1FFF0.

        .equ    marker, 0x1FF00
        .equ    cell1, 0x1FF10
        .equ    cell2, 0x1FF20
        .equ    header, 0x10000

        .org    0
        .long   0x8000, start
        .org    0x18
        .long   chk_trap

        .macro  BND insn
        move.l  16(%a0),%d0
        movea.l %d0,%a2
        move.w  20(%a0),%ccr
        \insn
        move.w  %sr,(%a1)+
        move.b  (marker).l,(%a1)+
        move.b  %d5,(marker).l
        move.b  %d5,(%a1)+
        .endm

        .macro  CAS1 size
        move.l  (%a0),(cell1).l
        move.l  4(%a0),%d0
        move.l  8(%a0),%d1
        move.w  12(%a0),%ccr
        cas.\size %d0,%d1,(%a3)
        move.w  %sr,%d2
        move.l  (cell1).l,(%a1)+
        move.l  %d0,(%a1)+
        move.w  %d2,(%a1)+
        move.w  %d5,(%a1)+
        .endm

        .macro  CAS2 size
        move.l  (%a0),(cell1).l
        move.l  4(%a0),(cell2).l
        move.l  8(%a0),%d0
        move.l  12(%a0),%d1
        move.l  16(%a0),%d2
        move.l  20(%a0),%d3
        move.w  24(%a0),%ccr
        cas2.\size %d0:%d1,%d2:%d3,(%a3):(%d4)
        move.w  %sr,%d6
        move.l  (cell1).l,(%a1)+
        move.l  (cell2).l,(%a1)+
        move.l  %d0,(%a1)+
        move.l  %d1,(%a1)+
        move.w  %d6,(%a1)+
        move.w  %d5,(%a1)+
        .endm

        .org    0x400
start:  moveq   #0,%d5
        move.b  %d5,(marker).l
        lea     (0x40000).l,%a0
        lea     (0x60000).l,%a1
        move.w  (header).l,%d7
bloop:  move.w  (%a0),(slot).l
        BND     "cmp2.b (%a0),%d0"
        BND     "cmp2.b (%a0),%a2"
        BND     "cmp2.w 2(%a0),%d0"
        BND     "cmp2.w 2(%a0),%a2"
        BND     "cmp2.l 8(%a0),%d0"
        BND     "cmp2.l 8(%a0),%a2"
        BND     "cmp2.b slot(%pc),%d0"
        BND     "cmp2.b slot(%pc),%a2"
        BND     "chk2.b (%a0),%d0"
        BND     "chk2.w 2(%a0),%a2"
        BND     "chk2.l 8(%a0),%d0"
        BND     "chk2.b slot(%pc),%a2"
        lea     24(%a0),%a0
        dbra    %d7,bloop

        lea     (cell1).l,%a3
        lea     (0x50000).l,%a0
        lea     (0x80000).l,%a1
        move.w  (header+2).l,%d7
cloop:  CAS1    b
        CAS1    w
        CAS1    l
        lea     16(%a0),%a0
        dbra    %d7,cloop

        move.l  #cell2,%d4
        lea     (0x54000).l,%a0
        lea     (0x88000).l,%a1
        move.w  (header+4).l,%d7
c2loop: CAS2    w
        CAS2    l
        lea     32(%a0),%a0
        dbra    %d7,c2loop

        lea     (0x58000).l,%a0
        lea     (0x8C000).l,%a1
        move.w  #255,%d7
tloop:  move.w  #0x1F,%ccr
        tas     (%a0)+
        move.w  %sr,(%a1)+
        dbra    %d7,tloop

        move.l  #0xDEADBEEF,(0x1FFF0).l
done:   bra.s   done

chk_trap:
        move.b  #1,(marker).l
        rte

        .even
slot:   .short  0
