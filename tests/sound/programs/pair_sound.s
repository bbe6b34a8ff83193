| Sound processor half of the main-plus-sound pair: answers the command
| byte in shared byte 0 with its complement in shared byte 1, counts its
| loops in shared byte 2 and its starts in shared byte 3. Shared byte i is
| the high byte of the word at 0x140000 + 2i.

        .equ    CMD,    0x140000
        .equ    REPLY,  0x140002
        .equ    ALIVE,  0x140004
        .equ    BOOTS,  0x140006

        .text
        .long   0x00008000
        .long   0x00C00000 + start

start:
        addq.b  #1,(BOOTS).l
loop:
        move.b  (CMD).l,%d0
        not.b   %d0
        move.b  %d0,(REPLY).l
        addq.b  #1,(ALIVE).l
        bra.s   loop
