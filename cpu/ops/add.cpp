// ADD, ADDA, ADDI, ADDQ and ADDX: the shared ADD/SUB forms with the sum.
#include "cpu/ops/arith.h"

void m68k::add_add_entries(table_builder& b) { arith::add_entries<arith::add_op>(b); }
