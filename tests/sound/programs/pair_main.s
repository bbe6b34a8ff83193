| Main processor half of the pair: sends a command through shared RAM,
| releases the sound processor, waits for the reply, holds it in reset and
| checks it stays still, then sends a second command and releases it again.
| Results at 0x400000: alive count at the hold and after a delay, the
| sound side's start count, then 1 when done.

        .equ    SHARED,  0xC00000
        .equ    RELEASE, 0xC80000
        .equ    HOLD,    0xC80100
        .equ    RESULT,  0x400000

        .text
        .long   0x00410000              | stack in main RAM
        .long   start
        .org    0x68
        .long   irq                     | level 2
        .long   irq                     | level 3

        .org    0x400
start:
        move.b  #0x5A,(SHARED).l
        move.b  #1,(RELEASE).l
wait1:
        cmpi.b  #0xA5,(SHARED+1).l
        bne.s   wait1
        move.b  #1,(HOLD).l
        move.b  (SHARED+2).l,%d0
        move.l  #20000,%d1
delay:
        subq.l  #1,%d1
        bne.s   delay
        move.b  (SHARED+2).l,%d2
        move.b  %d0,(RESULT).l
        move.b  %d2,(RESULT+1).l
        move.b  #0x33,(SHARED).l
        move.b  #1,(RELEASE).l
wait2:
        cmpi.b  #0xCC,(SHARED+1).l
        bne.s   wait2
        move.b  (SHARED+3).l,(RESULT+2).l
        move.b  #1,(RESULT+3).l
idle:
        stop    #0x2000
        bra.s   idle

irq:
        rte
