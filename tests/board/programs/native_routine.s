| Calls a routine in the page at 0x2000 a hundred times, then stops with
| interrupts masked. The routine adds 3 to each long of a table at
| 0x400100 (A0 walks it).
        .org    0
        .long   0x0041FF00
        .long   start

        .org    0x400
start:
        move.w  #0x2700,%sr
        lea     (0x400100).l,%a0
        moveq   #99,%d7
loop:
        jsr     (routine).l
        dbra    %d7,loop
        stop    #0x2700

        .org    0x2000
routine:
        move.l  (%a0),%d0
        addq.l  #3,%d0
        move.l  %d0,(%a0)+
        rts
