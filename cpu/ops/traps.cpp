// Words the interpreter does not execute itself: line-A, line-F and the
// coprocessor, floating-point and memory-management forms.
#include <cstdio>

#include "cpu/core.h"

using namespace m68k;

namespace {

// Line-A words raise vector 10 and refused line-F words vector 11, both with EXC_PREV_PC. On the
// 68020 group the coprocessor handlers return without raising anything, and the memory-management
// ones also require has_pmmu. add_general_entries lays broad patterns first and narrower ones over
// them, so the sequence of its calls decides which handler a word gets.
void line_f_exception() { enter_exception(11, EXC_PREV_PC); }

// Coprocessor forms complete without effect on the 68020 class.
void op_cpgen() {
    if (!model_in(CPU_GROUP_020)) line_f_exception();
}
void op_cpscc() {
    if (!model_in(CPU_GROUP_020)) line_f_exception();
}
void op_cpbcc() {
    if (!model_in(CPU_GROUP_020)) line_f_exception();
}
void op_cpdbcc() {
    if (!model_in(CPU_GROUP_020)) line_f_exception();
}
void op_cptrapcc() {
    if (!model_in(CPU_GROUP_020)) {
        line_f_exception();
        return;
    }
    cpu_context.pc += 4;
}

}  // namespace

void op_moveq_q_dn();

void op_line_a() { enter_exception(10, EXC_PREV_PC); }
void op_line_f() { line_f_exception(); }
void op_fpu_general() { line_f_exception(); }
void op_fpu_save_restore() { line_f_exception(); }

void op_pmmu() {
    // Both conditions are needed: a 68020-class model without the unit takes the line-F exception.
    if (model_in(CPU_GROUP_020) && cpu_context.has_pmmu)
        pmmu_instruction();
    else
        line_f_exception();
}

void op_pflush_040() {
    if (model_in(CPU_GROUP_020) && cpu_context.has_pmmu)
        std::fputs("68040: unhandled PFLUSH\n", stderr);
    else
        line_f_exception();
}

void m68k::add_general_entries(table_builder& b) {
    const cycles5 four = cyc(4, 4, 4, 4, 4);
    const cycles5 coproc = cyc(0, 0, 4, 4, 0);
    // Order matters: each later general entry overwrites the earlier ones.
    b.add(&op_line_a, 0xF000, 0xA000, four);
    b.add(&op_line_f, 0xF000, 0xF000, four);
    b.add(&op_moveq_q_dn, 0xF100, 0x7000, cyc(4, 4, 2, 2, 2));
    b.add(&op_cpbcc, 0xF180, 0xF080, coproc);
    b.add(&op_cpgen, 0xF1C0, 0xF000, coproc);
    b.add(&op_cpscc, 0xF1C0, 0xF040, coproc);
    // Covers 0xF000 to 0xF1FF, replacing the three coprocessor entries above for coprocessor
    // number 0 only.
    b.add(&op_pmmu, 0xFE00, 0xF000, cyc(0, 0, 8, 8, 8));

    b.add(&op_fpu_general, 0xFF00, 0xF200, cyc(0, 0, 0, 0, 0));
    b.add(&op_fpu_save_restore, 0xFF00, 0xF300, cyc(0, 0, 0, 0, 0));
    // Added after the broader patterns because 0xF048 also matches cpScc and the memory-management
    // range.
    b.add(&op_cpdbcc, 0xF1F8, 0xF048, coproc);
    b.add(&op_cptrapcc, 0xF1F8, 0xF078, coproc);
    b.add(&op_pflush_040, 0xFFFF, 0xF518, cyc(0, 0, 0, 0, 4));
    b.add(&op_illegal, 0xFFFF, 0x4AFC, four);
}
