// The ROM-set manifest, kept as one table.
//
// The real sets' checksums are not part of this source: the values below
// are placeholders, distinct so that members can still be told apart by
// CRC. A builder enters the names and CRC-32 values of the sets they own
// here; sizes are those of the board.
#include "board/loader/rom_manifest.h"

const RomEntry PROGRAM_ROMS[2][4] = {
    {
        {"zk13a_p0.bin", 0x80000, 0x5A4B0000},
        {"zk13a_p1.bin", 0x80000, 0x5A4B0001},
        {"zk13a_p2.bin", 0x80000, 0x5A4B0002},
        {"zk13a_p3.bin", 0x80000, 0x5A4B0003},
    },
    {
        {"zk14b_p0.bin", 0x80000, 0x5A4B0010},
        {"zk14b_p1.bin", 0x80000, 0x5A4B0011},
        {"zk14b_p2.bin", 0x80000, 0x5A4B0012},
        {"zk14b_p3.bin", 0x80000, 0x5A4B0013},
    },
};

const RomEntry SHARED_ROMS[10] = {
    {"zk_obj0.bin", 0x200000, 0x5A4B0020}, {"zk_obj1.bin", 0x200000, 0x5A4B0021}, {"zk_obj2.bin", 0x200000, 0x5A4B0022},
    {"zk_scr0.bin", 0x200000, 0x5A4B0023}, {"zk_scr1.bin", 0x200000, 0x5A4B0024}, {"zk_scr2.bin", 0x200000, 0x5A4B0025},
    {"zk_snd_e.bin", 0x40000, 0x5A4B0026}, {"zk_snd_o.bin", 0x40000, 0x5A4B0027}, {"zk_pcm0.bin", 0x200000, 0x5A4B0028},
    {"zk_pcm1.bin", 0x200000, 0x5A4B0029},
};

const char* const EDITION_TITLES[2] = {"Zephra Kalvex - Original", "Zephra Kalvex - Extra Edition"};
const char* const VERSION_TEXTS[2] = {"Ver 1.3A 2001/04/11", "Extra Version, Ver 1.4B 2001/06/02"};
const char* const SET_NAMES[2] = {"zephrak", "zephrakx"};
const char* const EDITION_LABELS[2] = {"Original", "Extra Edition"};
