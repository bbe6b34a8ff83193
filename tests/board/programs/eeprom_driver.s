| Bit-bangs the serial EEPROM through 0x4A0013 (data-in bit 2, clock bit 3,
| chip select bit 4) and reads data-out as bit 0 of 0x4A0001.
| Reads the word at address (0x400020).w into 0x400022, then enables
| writes, writes (0x400026).w to address (0x400024).w, disables writes
| and reads that address back into 0x400028. Then stops for good.
        .org    0
        .long   0x0041FF00
        .long   start

        .equ    PORT, 0x4A0013
        .equ    CS, 0x10
        .equ    CLK, 0x08

        .org    0x400
start:
        move.w  (0x400020).l,%d4
        bsr     read_word
        move.w  %d0,(0x400022).l

        move.l  #0x130,%d1              | start bit, 00, 11xxxx: EWEN
        bsr     command
        bsr     deselect

        move.w  (0x400024).l,%d1        | start bit, 01, address
        andi.l  #0x3F,%d1
        ori.l   #0x140,%d1
        bsr     command
        move.w  (0x400026).l,%d1
        moveq   #15,%d2
        bsr     send_bits
        bsr     deselect

        move.l  #0x100,%d1              | start bit, 00, 00xxxx: EWDS
        bsr     command
        bsr     deselect

        move.w  (0x400024).l,%d4
        bsr     read_word
        move.w  %d0,(0x400028).l
        stop    #0x2700

| READ of address %d4; the word comes back in %d0.
read_word:
        move.l  %d4,%d1
        andi.l  #0x3F,%d1
        ori.l   #0x180,%d1              | start bit, 10, address
        bsr     command
        moveq   #0,%d3
        moveq   #15,%d2
rw_loop:
        moveq   #0,%d0
        bsr     clock_bit
        add.w   %d3,%d3
        or.w    %d0,%d3
        dbra    %d2,rw_loop
        bsr     deselect
        move.l  %d3,%d0
        rts

        .include "eeprom_bits.inc"
