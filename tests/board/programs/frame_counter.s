| Counts level-2 and level-3 interrupts in RAM and waits in STOP.
| 0x400000: level-2 count, 0x400004: level-3 count, 0x400008: boots,
| 0x40000C: main-loop passes.
        .org    0
        .long   0x0041FF00              | initial SSP
        .long   start
        .org    0x3C
        .long   uninitialised           | vector 15
        .org    0x68
        .long   irq2
        .long   irq3

        .org    0x400
start:
        addq.l  #1,(0x400008).l
        move.w  #0x2000,%sr
loop:
        stop    #0x2000
        addq.l  #1,(0x40000C).l
        bra.s   loop

irq2:
        addq.l  #1,(0x400000).l
        rte
irq3:
        addq.l  #1,(0x400004).l
        rte
uninitialised:
        addq.l  #1,(0x400010).l
        rte
