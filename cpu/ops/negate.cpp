// NEG, NEGX, CLR, EXT and EXTB.
#include "cpu/ops/arith.h"

using namespace m68k;
using namespace m68k::arith;

namespace {

// One template covers both negations and another CLR, while the three sign extensions work on a
// data register alone. add_negate_entries instantiates the templates for each size and
// data-alterable mode, then registers every handler with its mask, opcode word and cycles. Memory
// forms compute the address once and use it for both the read and the write, so the work of the
// addressing mode is not done twice.
template <int S, M m, bool extend>
void op_neg_ea() {
    const u32 x = extend ? x_bit() : 0;
    if constexpr (m == M::dn) {
        const u32 n = reg_lo();
        set_dn<S>(n, neg_flags<S, extend>(D(n) & size_traits<S>::mask, x));
    } else {
        const u32 a = ea_address<m, S>(reg_lo());
        const u32 r = neg_flags<S, extend>(read_sized<S>(a), x);
        write_sized<S>(a, r & size_traits<S>::mask);
    }
}

// CLR never reads its operand; in memory the flags follow the write.
template <int S, M m>
void op_clr_ea() {
    if constexpr (m == M::dn)
        set_dn<S>(reg_lo(), 0);
    else
        write_sized<S>(ea_address<m, S>(reg_lo()), 0);
    set_flags_logic<S>(0);
}

void op_ext_w_dn() {
    u32& d = D(reg_lo());
    // The assignment replaces all 32 bits, so the helper is handed the full register and not just
    // its low byte.
    d = ext_w_flags(cpu_context, d);
}

void op_ext_l_dn() {
    u32& d = D(reg_lo());
    d = ext_l_flags(cpu_context, d);
}

void op_extb_l_dn() {
    // The entry is registered for all models, so the test is made at run time, before the register
    // is touched.
    if (!model_in(CPU_GROUP_020)) return raise_illegal_instruction();
    u32& d = D(reg_lo());
    d = extb_l_flags(cpu_context, d);
}

}  // namespace

void m68k::add_negate_entries(table_builder& b) {
    each_int<1, 2, 4>([&](auto sc) {
        constexpr int S = decltype(sc)::value;
        constexpr bool L = S == 4;
        constexpr u32 sz = size_bits(S);
        each_mode_in<ea::for_size(ea::data_alterable, S)>([&](auto mc) {
            constexpr M m = decltype(mc)::value;
            const u32 mask = ea_mask(m, false);
            const u32 f = sz | ea_field(m);
            cycles5 cn, cc;
            if (m == M::dn) {
                cn = cc = L ? cyc2(6, 2) : cyc2(4, 2);
            } else {
                const cycles5 a = ea_addon(m, S);
                cn = (L ? cyc2(12, 4) : cyc2(8, 4)) + a;
                cc = (L ? cyc3(12, 4, 4) : cyc3(8, 4, 4)) + a;
                // The 68010 column of these two breaks the rule.
                if (m == M::absl && !L) cc[1] = 14;
                if (m == M::index && L) cc[1] = 20;
            }
            // Bits 9 and 10 tell the three apart; f adds size and mode. CLR.L on D0 to D7 is
            // 0x4200 | 0x80, giving 0x4280 to 0x4287.
            b.add(&op_neg_ea<S, m, true>, mask, 0x4000 | f, cn);
            b.add(&op_clr_ea<S, m>, mask, 0x4200 | f, cc);
            b.add(&op_neg_ea<S, m, false>, mask, 0x4400 | f, cn);
        });
    });
    b.add(&op_ext_w_dn, 0xFFF8, 0x4880, cyc2(4, 4));
    b.add(&op_ext_l_dn, 0xFFF8, 0x48C0, cyc2(4, 4));
    b.add(&op_extb_l_dn, 0xFFF8, 0x49C0, cyc2(0, 4));
}
