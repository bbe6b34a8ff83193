| Translator fixture: 98,304 instructions in a straight line over 24 pages,
| then a jump back to their start: each run passes the runaway bound, where
| translated and interpreted code must end their slices alike. Both
| interrupts count their entries.
    .equ RAM, 0x400000
    .equ LEVEL2, RAM + 0x100     | level 2 interrupts seen
    .equ LEVEL3, RAM + 0x104     | level 3 interrupts seen

    .org 0
    .long 0x0041FFF0             | initial SSP
    .long start
    .org 0x68
    .long level2
    .long level3

    .org 0x400
start:
    move.w #0x2000,%sr           | interrupts on
    jmp (run).l
level2:
    addq.l #1,(LEVEL2).l
    rte
level3:
    addq.l #1,(LEVEL3).l
    rte

    .org 0x2000
run:
    .rept 98304
    addq.l #1,%d0
    .endr
    jmp (run).l
