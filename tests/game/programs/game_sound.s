| Sound processor of the test machine: starts one looping voice on the
| ES5505, answers the main processor's command byte and counts its loops.
    .equ    VOICE,  0x200000
    .text
    .long   0x00008000
    .long   0x00C00000 + start
start:
    move.w  #0,(VOICE+30).l            | page 0: voice 0
    move.w  #3,(VOICE+0).l             | stop while programming
    move.w  #0x0A00,(VOICE+2).l        | frequency
    move.w  #0,(VOICE+4).l             | start
    move.w  #0,(VOICE+6).l
    move.w  #2,(VOICE+8).l             | end
    move.w  #0,(VOICE+10).l
    move.w  #0,(VOICE+20).l            | accumulator
    move.w  #0,(VOICE+22).l
    move.w  #0xFFF0,(VOICE+14).l       | k1
    move.w  #0xFFF0,(VOICE+12).l       | k2
    move.w  #0xF000,(VOICE+16).l       | left volume
    move.w  #0xC000,(VOICE+18).l       | right volume
    move.w  #0x0C08,(VOICE+0).l        | run, loop, filter open
loop:
    move.b  (0x140000).l,%d0
    not.b   %d0
    move.b  %d0,(0x140002).l
    addq.l  #1,(0x1000).w
    bra.s   loop
