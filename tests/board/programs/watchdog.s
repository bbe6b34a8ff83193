| Waits for interrupts and kicks the watchdog only when asked: the level-2
| handler writes 0x4A0000 every frame while (0x400014) is 1, and once
| (clearing it) while it is 2.
| 0x400000: level-2 count, 0x400008: boots.
        .org    0
        .long   0x0041FF00
        .long   start
        .org    0x68
        .long   irq2
        .long   irq3

        .org    0x400
start:
        addq.l  #1,(0x400008).l
        move.w  #0x2000,%sr
loop:
        stop    #0x2000
        bra.s   loop

irq2:
        addq.l  #1,(0x400000).l
        cmpi.l  #1,(0x400014).l
        beq.s   kick
        cmpi.l  #2,(0x400014).l
        bne.s   done
        clr.l   (0x400014).l
kick:
        move.w  #0,(0x4A0000).l
done:
        rte
irq3:
        rte
