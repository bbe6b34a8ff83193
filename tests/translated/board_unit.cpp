// Stand-in code unit linked with the real board runtime.
#include "board/main_memory.h"
#include "tests/translated/unit_copies.h"

routine_set board_unit_routines() { return {mem_read8, mem_read16, mem_read32, mem_write8, mem_write16, mem_write32}; }
