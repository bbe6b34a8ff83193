| Benchmark program for translated against interpreted code: an insertion
| sort of 64 words, a sieve of 2048 bits with bit instructions, a word
| checksum and a block copy through a subroutine, round after round.
        .org    0
        .long   0x0041FF00
        .long   start
        .org    0x68
        .long   irq
        .long   irq

        .org    0x400
start:
        move.w  #0x2000,%sr
        move.l  #0x12345678,%d7
round:
        | Fill 64 words from a linear congruential sequence.
        lea     (0x401000).l,%a0
        moveq   #63,%d1
fill:
        mulu.w  #25173,%d7
        addi.l  #13849,%d7
        move.w  %d7,(%a0)+
        dbra    %d1,fill
        | Insertion sort.
        lea     (0x401000).l,%a0
        moveq   #1,%d1
outer:
        move.w  %d1,%d2
        add.w   %d2,%d2
        move.w  (%a0,%d2.w),%d3
        move.w  %d1,%d4
inner:
        subq.w  #1,%d4
        bmi.s   place
        move.w  %d4,%d2
        add.w   %d2,%d2
        move.w  (%a0,%d2.w),%d5
        cmp.w   %d3,%d5
        bls.s   place
        move.w  %d5,2(%a0,%d2.w)
        bra.s   inner
place:
        addq.w  #1,%d4
        add.w   %d4,%d4
        move.w  %d3,(%a0,%d4.w)
        addq.w  #1,%d1
        cmpi.w  #64,%d1
        bne.s   outer
        | Sieve: clear 256 bytes, then mark multiples.
        lea     (0x402000).l,%a1
        moveq   #63,%d1
clear:
        clr.l   (%a1)+
        dbra    %d1,clear
        lea     (0x402000).l,%a1
        moveq   #2,%d1
sieve:
        move.w  %d1,%d2
        lsr.w   #3,%d2
        btst    %d1,(%a1,%d2.w)
        bne.s   next_prime
        move.w  %d1,%d3
        add.w   %d1,%d3
mark:
        cmpi.w  #2048,%d3
        bcc.s   next_prime
        move.w  %d3,%d2
        lsr.w   #3,%d2
        bset    %d3,(%a1,%d2.w)
        add.w   %d1,%d3
        bra.s   mark
next_prime:
        addq.w  #1,%d1
        cmpi.w  #64,%d1
        bne.s   sieve
        | Checksum and copy.
        bsr     checksum
        move.l  %d0,(0x400200).l
        addq.l  #1,(0x400204).l
        bra     round

checksum:
        movem.l %d1-%d2/%a0-%a1,-(%sp)
        lea     (0x401000).l,%a0
        lea     (0x403000).l,%a1
        moveq   #0,%d0
        moveq   #0,%d2
        move.w  #127,%d1
sum:
        move.w  (%a0)+,%d2
        add.l   %d2,%d0
        eor.w   %d2,%d0
        move.w  %d2,(%a1)+
        dbra    %d1,sum
        movem.l (%sp)+,%d1-%d2/%a0-%a1
        rts

irq:
        addq.l  #1,(0x400000).l
        move.w  #0,(0x4A0000).l
        rte
