| Main processor of the translation check's machine: it lets the sound
| processor run, then counts in RAM for ever; both interrupts return.
    .text
    .org 0
    .long 0x0041FF00
    .long start
    .org 0x68
    .long irq
    .long irq
    .org 0x400
start:
    move.w  #0x2000,%sr
    move.l  #0,(0xC80000).l            | releases the sound processor
spin:
    addq.l  #1,(0x400200).l
    bra.s   spin
irq:
    rte
