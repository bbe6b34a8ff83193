| Every level-2 interrupt copies the I/O area into RAM: the eight longs of
| 0x4A0000-0x4A001F to 0x400100, then byte 0x4A0000, byte 0x4A0001,
| word 0x4A0002 and word 0x4A0006 to 0x400120, 0x400121, 0x400122, 0x400124.
        .org    0
        .long   0x0041FF00
        .long   start
        .org    0x68
        .long   irq2
        .long   irq3

        .org    0x400
start:
        move.w  #0x2000,%sr
loop:
        stop    #0x2000
        bra.s   loop

irq2:
        movem.l %d0/%a0-%a1,-(%sp)
        lea     (0x4A0000).l,%a0
        lea     (0x400100).l,%a1
        moveq   #7,%d0
copy:
        move.l  (%a0)+,(%a1)+
        dbra    %d0,copy
        move.b  (0x4A0000).l,(0x400120).l
        move.b  (0x4A0001).l,(0x400121).l
        move.w  (0x4A0002).l,(0x400122).l
        move.w  (0x4A0006).l,(0x400124).l
        movem.l (%sp)+,%d0/%a0-%a1
        rte
irq3:
        rte
