// SUB, SUBA, SUBI, SUBQ and SUBX: the shared ADD/SUB forms with the difference.
#include "cpu/ops/arith.h"

void m68k::add_sub_entries(table_builder& b) { arith::add_entries<arith::sub_op>(b); }
