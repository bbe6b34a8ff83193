| Composed display scenes, written through the main bus by the program.
| The host puts the scene number in the word at 0x400100 before the first
| frame; the program sets 0x400108 to 1 when the scene is complete.
|   1 playfields and text   2 sprites over them   3 line effects
|   4 screen flip and the pivot layer
        .equ    PALETTE, 0x440000
        .equ    SPRITES, 0x600000
        .equ    TILES,   0x610000
        .equ    TEXT,    0x61C000
        .equ    CHARS,   0x61E000
        .equ    LINES,   0x620000
        .equ    PIVOT,   0x630000
        .equ    REGS_A,  0x660000
        .equ    REGS_B,  0x660010
        .equ    SCENE,   0x400100
        .equ    FRAMES,  0x400104
        .equ    READY,   0x400108

        .org    0
        .long   0x0041FF00
        .long   start
        .org    0x68
        .long   irq2
        .long   irq3

        .org    0x400
start:
        move.w  #0x2700,%sr
        bsr     palette
        bsr     font
        bsr     message
        bsr     playfields
        bsr     base_lines
        move.w  (SCENE).l,%d0
        cmpi.w  #2,%d0
        beq.s   s2
        cmpi.w  #3,%d0
        beq.s   s3
        cmpi.w  #4,%d0
        beq.s   s4
        bra.s   done
s2:     bsr     sprites
        bra.s   done
s3:     bsr     effects
        bra.s   done
s4:     bsr     sprites
        bsr     pivot
        | Control entry 0: screen flip.
        move.w  #0x2000,(SPRITES+10).l
done:
        move.l  #1,(READY).l
        move.w  #0x2000,%sr
idle:   stop    #0x2000
        bra.s   idle

irq2:   addq.l  #1,(FRAMES).l
        rte
irq3:   rte

| Palette entry i: colour bank c = i >> 4 scaled by pen p = i & 15.
palette:
        lea     (PALETTE).l,%a0
        moveq   #0,%d7
1:      move.l  %d7,%d6
        lsr.l   #4,%d6
        move.l  %d7,%d5
        andi.l  #15,%d5
        addq.l  #1,%d5
        move.l  %d6,%d0
        mulu.w  #29,%d0
        andi.l  #0xFF,%d0
        mulu.w  %d5,%d0
        lsr.l   #4,%d0
        swap    %d0
        move.l  %d6,%d1
        mulu.w  #71,%d1
        andi.l  #0xFF,%d1
        mulu.w  %d5,%d1
        lsr.l   #4,%d1
        lsl.l   #8,%d1
        or.l    %d1,%d0
        move.l  %d6,%d1
        mulu.w  #13,%d1
        addi.l  #80,%d1
        andi.l  #0xFF,%d1
        mulu.w  %d5,%d1
        lsr.l   #4,%d1
        or.l    %d1,%d0
        move.l  %d0,(%a0)+
        addq.l  #1,%d7
        cmpi.l  #8192,%d7
        bne.s   1b
        rts

| Characters 1-10 from the 1-bit glyphs below; row r uses pen 8 + r.
font:
        lea     (glyphs).l,%a1
        lea     (CHARS+32).l,%a0
        moveq   #0,%d7                  | glyph row counter (80 rows)
1:      move.b  (%a1)+,%d1
        move.l  %d7,%d2
        andi.l  #7,%d2
        addq.l  #8,%d2                  | pen
        moveq   #0,%d0
        moveq   #0,%d3                  | bit
2:      lsl.l   #4,%d0
        btst    %d3,%d1
        beq.s   3f
        or.l    %d2,%d0
3:      addq.l  #1,%d3
        cmpi.l  #8,%d3
        bne.s   2b
        move.l  %d0,(%a0)+
        addq.l  #1,%d7
        cmpi.l  #80,%d7
        bne.s   1b
        rts

| "ZEPHRA KALVEX" on text row 5 from column 8, colour 0x21; a second copy
| on row 20 with flip x and colour 0x2A.
message:
        lea     (text_codes).l,%a1
        lea     (TEXT+(5*64+8)*2).l,%a0
        lea     (TEXT+(20*64+8)*2).l,%a2
        moveq   #13-1,%d7
1:      moveq   #0,%d0
        move.b  (%a1)+,%d0
        move.w  %d0,%d1
        beq.s   2f
        ori.w   #0x21<<9,%d0
        ori.w   #(0x2A<<9)+0x100,%d1
2:      move.w  %d0,(%a0)+
        move.w  %d1,(%a2)+
        dbra    %d7,1b
        rts

| The four tilemaps (blocks 0-3).
playfields:
        | Playfield 1: every cell, code 1 + ((row + col) & 3), colour 0x10 + row.
        lea     (TILES).l,%a0
        moveq   #0,%d1                  | row
1:      moveq   #0,%d2                  | col
2:      move.w  %d1,%d0
        addi.w  #0x10,%d0
        move.w  %d0,(%a0)+
        move.w  %d1,%d0
        add.w   %d2,%d0
        andi.w  #3,%d0
        addq.w  #1,%d0
        move.w  %d0,(%a0)+
        addq.w  #1,%d2
        cmpi.w  #32,%d2
        bne.s   2b
        addq.w  #1,%d1
        cmpi.w  #32,%d1
        bne.s   1b
        | Playfield 2: every fourth column, code 5 or 6, colour 0x40 + col,
        | flip x on odd rows.
        lea     (TILES+0x1000).l,%a0
        moveq   #0,%d1
1:      moveq   #0,%d2
2:      move.w  %d2,%d0
        addi.w  #0x40,%d0
        btst    #0,%d1
        beq.s   3f
        ori.w   #0x4000,%d0
3:      move.w  %d0,(%a0)+
        moveq   #0,%d0
        move.w  %d2,%d3
        andi.w  #3,%d3
        bne.s   4f
        move.w  %d1,%d0
        andi.w  #1,%d0
        addq.w  #5,%d0
4:      move.w  %d0,(%a0)+
        addq.w  #1,%d2
        cmpi.w  #32,%d2
        bne.s   2b
        addq.w  #1,%d1
        cmpi.w  #32,%d1
        bne.s   1b
        | Playfield 3: a diagonal band of code 7, colour 0x80 + row.
        lea     (TILES+0x2000).l,%a0
        moveq   #0,%d1
1:      moveq   #0,%d2
2:      move.w  %d1,%d0
        addi.w  #0x80,%d0
        move.w  %d0,(%a0)+
        moveq   #0,%d0
        move.w  %d2,%d3
        sub.w   %d1,%d3
        andi.w  #15,%d3
        cmpi.w  #3,%d3
        bcc.s   4f
        moveq   #7,%d0
4:      move.w  %d0,(%a0)+
        addq.w  #1,%d2
        cmpi.w  #32,%d2
        bne.s   2b
        addq.w  #1,%d1
        cmpi.w  #32,%d1
        bne.s   1b
        | Playfield 4: rows 10-12 of code 8, colour 0xC0, row 12 flipped in y,
        | extra planes on row 11.
        lea     (TILES+0x3000+10*128).l,%a0
        moveq   #0,%d2
1:      move.w  #0x00C0,(%a0,%d2.w*4)
        move.w  #8,(2,%a0,%d2.w*4)
        move.w  #0x0CC0,(128,%a0,%d2.w*4)
        move.w  #8,(130,%a0,%d2.w*4)
        move.w  #0x80C0,(256,%a0,%d2.w*4)
        move.w  #8,(258,%a0,%d2.w*4)
        addq.w  #1,%d2
        cmpi.w  #32,%d2
        bne.s   1b
        | Scroll: playfields aligned, playfield 2 and 4 moved a little.
        move.w  #0x0000,(REGS_A).l
        move.w  #0x0120,(REGS_A+2).l
        move.w  #0x0200,(REGS_A+4).l
        move.w  #0x0300,(REGS_A+6).l
        move.w  #0x0000,(REGS_A+8).l
        move.w  #0x0010,(REGS_A+10).l
        move.w  #0xFFF0,(REGS_A+12).l
        move.w  #0x0040,(REGS_A+14).l
        move.w  #0x0000,(REGS_B+8).l
        move.w  #0x0000,(REGS_B+10).l
        rts

| Writes d0 (then d0 + d1, ...) into the section at a0 for all 256 lines
| and sets bit d3 in each line's enable word at a1.
section:
        move.w  #256-1,%d4
1:      move.w  %d0,(%a0)+
        or.w    %d3,(%a1)+
        add.w   %d1,%d0
        dbra    %d4,1b
        rts

| Line RAM shared by every scene.
base_lines:
        moveq   #0,%d1
        | Weights: select 0 opaque (8, 0), select 1 half and half (4, 4).
        lea     (LINES+0x6200).l,%a0
        lea     (LINES+0x0400).l,%a1
        move.w  #0xBFB7,%d0
        moveq   #2,%d3
        bsr     section
        | All sprite groups opaque.
        lea     (LINES+0x6000).l,%a0
        lea     (LINES+0x0400).l,%a1
        move.w  #0x00FF,%d0
        moveq   #1,%d3
        bsr     section
        | Backdrop: a ramp down the screen.
        lea     (LINES+0x6600).l,%a0
        lea     (LINES+0x0400).l,%a1
        move.w  #0x080F,%d0
        moveq   #1,%d1
        moveq   #8,%d3
        bsr     section
        moveq   #0,%d1
        | Text on top; sprite groups enabled with priorities 6, 4, 2, 8.
        lea     (LINES+0x7200).l,%a0
        lea     (LINES+0x0600).l,%a1
        move.w  #0x2007,%d0
        moveq   #2,%d3
        bsr     section
        lea     (LINES+0x7400).l,%a0
        lea     (LINES+0x0600).l,%a1
        move.w  #0x0200,%d0
        moveq   #4,%d3
        bsr     section
        lea     (LINES+0x7600).l,%a0
        lea     (LINES+0x0600).l,%a1
        move.w  #0x8246,%d0
        moveq   #8,%d3
        bsr     section
        | Unscaled playfields.
        moveq   #0,%d5
1:      lea     (LINES+0x8000).l,%a0
        move.w  %d5,%d6
        mulu.w  #0x200,%d6
        adda.l  %d6,%a0
        lea     (LINES+0x0800).l,%a1
        move.w  #0x0080,%d0
        moveq   #1,%d3
        lsl.w   %d5,%d3
        bsr     section
        addq.w  #1,%d5
        cmpi.w  #4,%d5
        bne.s   1b
        | Controls: priorities 1, 3, 5 (additive), 6.
        lea     (pf_controls).l,%a2
        moveq   #0,%d5
1:      lea     (LINES+0xE000).l,%a0
        move.w  %d5,%d6
        mulu.w  #0x200,%d6
        adda.l  %d6,%a0
        lea     (LINES+0x0E00).l,%a1
        move.w  (%a2)+,%d0
        moveq   #1,%d3
        lsl.w   %d5,%d3
        bsr     section
        addq.w  #1,%d5
        cmpi.w  #4,%d5
        bne.s   1b
        rts

| Sprite list in bank 0.
sprites:
        lea     (sprite_list).l,%a1
        lea     (SPRITES).l,%a0
1:      move.w  (%a1)+,%d0
        cmpi.w  #0xFFFF,%d0
        beq.s   2f
        move.w  (%a1)+,%d1
        lsl.w   #4,%d0
        move.w  (%a1)+,(0,%a0,%d0.w)
        move.w  (%a1)+,(2,%a0,%d0.w)
        move.w  (%a1)+,(4,%a0,%d0.w)
        move.w  (%a1)+,(6,%a0,%d0.w)
        move.w  (%a1)+,(8,%a0,%d0.w)
        move.w  (%a1)+,(10,%a0,%d0.w)
        move.w  %d1,(12,%a0,%d0.w)
        bra.s   1b
2:      | A row of twelve sprites shrinking left to right (entries 20-31).
        lea     (SPRITES+20*16).l,%a0
        moveq   #0,%d2
3:      move.w  #3,(%a0)                | tile
        move.w  %d2,%d0
        lsl.w   #4,%d0
        move.w  %d0,%d1
        lsl.w   #8,%d1
        or.w    %d1,%d0
        move.w  %d0,(2,%a0)             | zoom k * 16 on both axes
        move.w  %d2,%d0
        mulu.w  #24,%d0
        addi.w  #50,%d0
        move.w  %d0,(4,%a0)
        move.w  #200,(6,%a0)
        move.w  #0x0C,(8,%a0)
        adda.w  #16,%a0
        addq.w  #1,%d2
        cmpi.w  #12,%d2
        bne.s   3b
        move.w  #0x8000+32,(SPRITES+32*16+12).l     | entry 32 ends the list
        rts

| Line effects for scene 3.
effects:
        | Playfield 1 row scroll: a triangle wave of 0-15 pixels.
        lea     (LINES+0xC000).l,%a0
        lea     (LINES+0x0C00).l,%a1
        moveq   #0,%d5
1:      move.w  %d5,%d0
        andi.w  #31,%d0
        cmpi.w  #16,%d0
        bcs.s   2f
        neg.w   %d0
        addi.w  #31,%d0
2:      lsl.w   #6,%d0
        move.w  %d0,(%a0)+
        ori.w   #1,(%a1)+
        addq.w  #1,%d5
        cmpi.w  #256,%d5
        bne.s   1b
        | Playfield 2 X zoom: step 256 - (line & 0x7F).
        lea     (LINES+0x8200).l,%a0
        lea     (LINES+0x0800).l,%a1
        move.w  #0x0080,%d0
        move.w  #0x0100,%d1
        moveq   #2,%d3
        bsr     section
        | Playfield 3 inside window 0: a diamond around line 140.
        lea     (LINES+0x5000).l,%a0
        lea     (LINES+0x0200).l,%a1
        moveq   #0,%d5
1:      move.w  %d5,%d0
        subi.w  #140,%d0
        bpl.s   2f
        neg.w   %d0
2:      lsr.w   #1,%d0
        move.w  #250,%d1
        sub.w   %d0,%d1
        lsl.w   #8,%d1
        addi.w  #60,%d0
        or.w    %d1,%d0
        move.w  %d0,(%a0)+
        ori.w   #1,(%a1)+
        addq.w  #1,%d5
        cmpi.w  #256,%d5
        bne.s   1b
        lea     (LINES+0xE400).l,%a0
        lea     (LINES+0x0E00).l,%a1
        move.w  #0x6115,%d0
        moveq   #0,%d1
        moveq   #4,%d3
        bsr     section
        | Palette add on playfield 2 for lines 150-199.
        lea     (LINES+0xA200+150*2).l,%a0
        lea     (LINES+0x0A00+150*2).l,%a1
        moveq   #50-1,%d4
1:      move.w  #0x0020,(%a0)+
        ori.w   #2,(%a1)+
        dbra    %d4,1b
        | Mosaic of 8 on playfield 1 for lines 60-99, off elsewhere.
        lea     (LINES+0x6400).l,%a0
        lea     (LINES+0x0400).l,%a1
        moveq   #0,%d5
1:      moveq   #0,%d0
        cmpi.w  #60,%d5
        bcs.s   2f
        cmpi.w  #100,%d5
        bcc.s   2f
        move.w  #0x0081,%d0
2:      move.w  %d0,(%a0)+
        ori.w   #4,(%a1)+
        addq.w  #1,%d5
        cmpi.w  #256,%d5
        bne.s   1b
        | Text blends half and half (select 1) from line 180 on.
        lea     (LINES+0x6000+180*2).l,%a0
        moveq   #76-1,%d4
1:      move.w  #0x02FF,(%a0)+
        dbra    %d4,1b
        rts

| Pivot layer (scene 4): checker cells whose pens follow the cell column;
| attributes in text rows 0-31 with colour 0x30 + (row & 7).
pivot:
        lea     (PIVOT).l,%a0
        moveq   #0,%d5                  | cell column
1:      moveq   #0,%d6                  | cell row
2:      move.l  #0x00000000,%d0
        move.w  %d5,%d1
        eor.w   %d6,%d1
        btst    #0,%d1
        beq.s   3f
        move.w  %d5,%d0
        andi.w  #7,%d0
        addq.w  #8,%d0
        mulu.w  #0x1111,%d0
        move.l  %d0,%d1
        swap    %d1
        or.l    %d1,%d0
        andi.l  #0xFF00FF00,%d0
3:      moveq   #8-1,%d4
4:      move.l  %d0,(%a0)+
        dbra    %d4,4b
        addq.w  #1,%d6
        cmpi.w  #32,%d6
        bne.s   2b
        addq.w  #1,%d5
        cmpi.w  #64,%d5
        bne.s   1b
        lea     (TEXT).l,%a0
        moveq   #0,%d6
1:      move.w  %d6,%d0
        andi.w  #7,%d0
        addi.w  #0x30,%d0
        lsl.w   #8,%d0
        add.w   %d0,%d0                 | colour << 9
        moveq   #64-1,%d4
2:      move.w  %d0,(%a0)+
        dbra    %d4,2b
        addq.w  #1,%d6
        cmpi.w  #32,%d6
        bne.s   1b
        | Pivot mode, below the sprites.
        lea     (LINES+0x6000).l,%a0
        lea     (LINES+0x0400).l,%a1
        move.w  #0x20FF,%d0
        moveq   #0,%d1
        moveq   #1,%d3
        bsr     section
        lea     (LINES+0x7200).l,%a0
        lea     (LINES+0x0600).l,%a1
        move.w  #0x2002,%d0
        moveq   #2,%d3
        bsr     section
        rts

pf_controls:
        .short  0x2001, 0x2003, 0x6005, 0x2006

| index, jump word, then words 0-5 (tile, zoom, x, y, attributes, word 5).
sprite_list:
        .short  0, 0,            0, 0, 0, 0x8000, 0, 0                  | control: bank 0
        .short  1, 0,            1, 0, 100, 60, 0x0805, 0               | 2 x 2 block
        .short  2, 0,            2, 0, 0, 0, 0xCC00, 0
        .short  3, 0,            3, 0, 0, 0, 0xBC00, 0
        .short  4, 0,            4, 0, 0, 0, 0xD400, 0
        .short  5, 0,            3, 0x8080, 200, 80, 0x0046, 0          | half size, group 1
        .short  6, 0,            4, 0, 240, 150, 0x0387, 0              | flipped, group 2
        .short  7, 0,            1, 0, 60, 170, 0x00C8, 0               | group 3
        .short  8, 0x8000+20,    2, 0, 300, 40, 0x0009, 0               | jumps to 20
        .short  9, 0,            1, 0, 150, 150, 0x0001, 0              | skipped
        .short  0xFFFF

text_codes:
        .byte   1, 2, 3, 4, 5, 6, 0, 7, 6, 8, 9, 2, 10
| Z E P H R A K L V X
glyphs:
        .byte   0xFE, 0x06, 0x0C, 0x18, 0x30, 0x60, 0xFE, 0x00
        .byte   0xFE, 0xC0, 0xC0, 0xFC, 0xC0, 0xC0, 0xFE, 0x00
        .byte   0xFC, 0xC6, 0xC6, 0xFC, 0xC0, 0xC0, 0xC0, 0x00
        .byte   0xC6, 0xC6, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0x00
        .byte   0xFC, 0xC6, 0xC6, 0xFC, 0xD8, 0xCC, 0xC6, 0x00
        .byte   0x38, 0x6C, 0xC6, 0xC6, 0xFE, 0xC6, 0xC6, 0x00
        .byte   0xC6, 0xCC, 0xD8, 0xF0, 0xD8, 0xCC, 0xC6, 0x00
        .byte   0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xFE, 0x00
        .byte   0xC6, 0xC6, 0xC6, 0xC6, 0x6C, 0x38, 0x10, 0x00
        .byte   0xC6, 0x6C, 0x38, 0x38, 0x6C, 0xC6, 0xC6, 0x00
