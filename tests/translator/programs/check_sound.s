| Sound processor of the translation check's machine: one register set,
| then a spin, so that its record differs from power-on once it has run.
    .text
    .long   0x0000FF00
    .long   0x00C00008
    moveq   #5,%d3
    bra.s   .
