// What the translator takes from the interpreter and the board runtime:
// which words the interpreter refuses, which end a block, and the costs it
// charges on the 68EC020, so that translated code cannot drift from them.
#include "board/runtime.h"
#include "tools/translator/program.h"

namespace zkt {

bool illegal_word(u32 word) {
    const cpu_handler h = opcode_dispatch[word & 0xFFFF];
    return h == op_illegal || h == op_line_a || h == op_line_f || h == op_fpu_general || h == op_fpu_save_restore ||
           h == op_pmmu || h == op_pflush_040;
}

bool block_end_word(u32 word) { return block_end_opcodes[word & 0xFFFF] != 0; }

Costs interpreter_costs() {
    core_init_once();  // builds the tables and selects the 68EC020
    Costs c;
    c.column = cpu_context.cycle_column;
    c.bcc8_untaken = cpu_context.bcc8_untaken_adj;
    c.bcc16_untaken = cpu_context.bcc16_untaken_adj;
    c.dbcc_loop = cpu_context.dbcc_loop_adj;
    c.dbcc_expired = cpu_context.dbcc_expired_adj;
    c.scc_true = cpu_context.scc_true_adj;
    c.movem_word_shift = cpu_context.movem_word_shift;
    c.movem_long_shift = cpu_context.movem_long_shift;
    c.shift_count_shift = cpu_context.shift_count_shift;
    c.index_ea = index_ea_cycles;
    return c;
}

}  // namespace zkt
