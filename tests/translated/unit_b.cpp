// Stand-in code unit b: its private copies of the memory routines.
#include "board/main_memory.h"
#include "tests/translated/unit_copies.h"

routine_set unit_b_routines() { return {mem_read8, mem_read16, mem_read32, mem_write8, mem_write16, mem_write32}; }
