| A main-processor program that never stops: a bitwise CRC-32 over a RAM
| buffer, a block copy and counters, with both video interrupts counted
| and the watchdog kicked from the level-2 handler.
| Assembled with --defsym SR_WRITES=1 it also writes the status register
| after every fourth CRC byte: each write ends a slice, some five hundred a
| frame, the load a translation check meets on a program that writes SR often.
        .org    0
        .long   0x0041FF00
        .long   start
        .org    0x68
        .long   irq2
        .long   irq3

        .org    0x400
start:
        move.w  #0x2000,%sr
main:
        lea     (0x401000).l,%a0
        moveq   #63,%d2
        moveq   #-1,%d0
crc_byte:
        move.b  (%a0)+,%d1
        eor.b   %d1,%d0
        moveq   #7,%d3
crc_bit:
        lsr.l   #1,%d0
        bcc.s   no_xor
        eori.l  #0xEDB88320,%d0
no_xor:
        dbra    %d3,crc_bit
        .ifdef  SR_WRITES
        move.w  %d2,%d4
        andi.w  #3,%d4
        bne.s   no_sr
        move.w  #0x2000,%sr
no_sr:
        .endif
        dbra    %d2,crc_byte
        not.l   %d0
        move.l  %d0,(0x400200).l

        lea     (0x401000).l,%a0
        lea     (0x402000).l,%a1
        moveq   #31,%d2
copy:
        move.l  (%a0)+,(%a1)+
        dbra    %d2,copy
        addq.l  #1,(0x400204).l
        addq.l  #1,(0x401000).l
        bra     main

irq2:
        addq.l  #1,(0x400000).l
        move.w  #0,(0x4A0000).l
        rte
irq3:
        addq.l  #1,(0x400004).l
        rte
