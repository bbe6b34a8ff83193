| Translator fixture: the common native forms across three pages, with
| interrupt handlers, interpreted steps inline and in tail form, a spin
| that only an interrupt leaves, a JSR whose return address starts the
| next page and an instruction straddling a page end.
    .equ RAM, 0x400000
    .equ COUNT, RAM + 0x100      | level 2 interrupts seen
    .equ ITER, RAM + 0x104       | main loop rounds
    .equ SPUN, RAM + 0x108       | level 3 escapes from the spin
    .equ BUF, RAM + 0x200        | work buffer
    .equ PALETTE, 0x440000

    .org 0
    .long 0x0041FFF0             | initial SSP
    .long start
    .org 0x68
    .long level2
    .long level3
    .org 0x80
    .long trap0                  | TRAP #0

    .org 0x400
start:
    lea (BUF).l,%a0
    moveq #0,%d0
    move.l %d0,(COUNT).l
    move.l %d0,(ITER).l
    move.w #0x2000,%sr           | interrupts on: interpreted, ends the slice
main:
    addq.l #1,(ITER).l
    moveq #15,%d1
    lea (BUF).l,%a0
fill:
    move.w %d1,%d2
    mulu.w #3,%d2                | interpreted inline (not native yet)
    add.w %d1,%d2
    move.w %d2,(%a0)+
    eor.b #0x5A,%d2
    move.b %d2,-(%a0)
    addq.l #1,%a0
    dbra %d1,fill
    lea (BUF).l,%a1
    moveq #7,%d3
    moveq #0,%d4
sum:
    add.w (%a1)+,%d4
    sub.l #3,%d4
    cmp.w #100,%d4
    bgt.s 1f
    or.w #0x8000,%d4
1:  and.l #0x7FFFFFFF,%d4
    tst.l %d4
    dbeq %d3,sum
    move.l %d4,(BUF+0x40).l
    neg.w %d4
    not.l %d4
    swap %d4
    ext.l %d4
    move.l %d4,(BUF+0x44).l
    move.w %d4,(PALETTE+0x10).l  | a bus write outside RAM
    move.w (PALETTE+0x10).l,%d5
    cmpa.l %a0,%a1
    bls.s 2f
    exg %d4,%d5
2:  bsr sub_far                  | into page 0x2000
    jsr (page_end_call).l
    trap #0                      | tail form
    move.l (ITER).l,%d6
    andi.l #7,%d6
    bne main
    | Every eighth round, wait in a spin until level 3 moves us on.
idle:
    bra.s idle
    .globl after_idle
after_idle:
    addq.l #1,(SPUN).l
    bra main

level2:
    addq.l #1,(COUNT).l
    rte
level3:
    cmpi.l #idle,2(%sp)
    bne.s 1f
    move.l #after_idle,2(%sp)
1:  rte
trap0:
    addq.w #1,(BUF+0x48).l
    rte

    .org 0x1FFA
page_end_call:
    jsr (ret_here).l             | 6 bytes ending at 0x2000: returns into page 0x2000

    .org 0x2000
    rts                          | 0x2000: the return address of the JSR above
ret_here:
    moveq #-1,%d7
    rts
sub_far:
    movem.l %d0-%d2/%a0,-(%sp)   | interpreted inline
    move.l #0x12345678,%d0
    .short 0x48B9, 0x0000        | movem.w <empty list>,(BUF+0x58).l: moves nothing
    .long BUF+0x58
    .short 0x4CB9, 0x0000        | movem.w (BUF+0x58).l,<empty list>
    .long BUF+0x58
    lea (%pc,table),%a0
    moveq #2,%d1
    move.w (%a0,%d1.w*2),%d2
    move.w %d2,(BUF+0x50).l
    btst #0,(table).l            | only reads the ROM: no bus address
    movem.l (%sp)+,%d0-%d2/%a0
    jmp (straddle).l
table:
    .short 0x1111, 0x2222, 0x3333, 0x4444

    .org 0x3FFC
straddle:
    move.l #0xCAFEBABE,(BUF+0x54).l  | 10 bytes from 0x3FFC: runs into page 0x4000
    rts
