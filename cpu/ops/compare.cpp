// CMP, CMPA, CMPI, CMPM and TST: flags only, nothing written but the
// address register that (An)+ or -(An) steps.
#include "cpu/ops/arith.h"

using namespace m68k;
using namespace m68k::arith;

namespace {

// Forms the 68020 group added (TST An/PC-relative/#imm, CMPI PC-relative):
// other models refuse them before anything is fetched.
template <M m>
constexpr bool needs_020(bool tst) {
    return m == M::pcdisp || m == M::pcindex || (tst && (m == M::an || m == M::imm));
}

template <int S, M m>
void op_cmp_ea_dn() {
    const u32 s = ea_read<m, S>(reg_lo());
    cmp_flags<S>(s, D(reg_hi()) & size_traits<S>::mask);
}

template <int S, M m>
void op_cmpa_ea_an() {
    u32 s = ea_read<m, S>(reg_lo());
    if constexpr (S == 2) s = sext16(s);
    cmp_flags<4>(s, A(reg_hi()));  // read after the source: (An)+ may have moved it
}

template <int S, M m>
void op_cmpi_imm_ea() {
    if constexpr (needs_020<m>(false)) {
        if (!model_in(CPU_GROUP_020)) return raise_illegal_instruction();
    }
    const u32 s = ea_read<M::imm, S>(0);
    cmp_flags<S>(s, ea_read<m, S>(reg_lo()));
}

// CMPM (Ay)+,(Ax)+; ms/md are postinc or postinc7.
template <int S, M ms, M md>
void op_cmpm() {
    const u32 s = read_sized<S>(ea_address<ms, S>(reg_lo()));
    const u32 d = read_sized<S>(ea_address<md, S>(reg_hi()));
    cmp_flags<S>(s, d);
}

template <int S, M m>
void op_tst_ea() {
    if constexpr (needs_020<m>(true)) {
        if (!model_in(CPU_GROUP_020)) return raise_illegal_instruction();
    }
    const u32 v = ea_read<m, S>(reg_lo());
    cpu_record& c = cpu_context;
    c.flag_n = v >> size_traits<S>::nshift;
    c.flag_not_z = v;
    c.flag_v = 0;
    c.flag_c = 0;
}

// 68020-class cost only; the 68000 and 68010 columns hold 0 (they raise).
constexpr cycles5 only_020(int base, cycles5 addon) { return cyc3(0, 0, base + addon[2]); }

}  // namespace

void m68k::add_compare_entries(table_builder& b) {
    each_int<1, 2, 4>([&](auto sc) {
        constexpr int S = decltype(sc)::value;
        constexpr bool L = S == 4;
        constexpr u32 sz = size_bits(S);

        each_mode_in<ea::for_size(ea::all, S)>([&](auto mc) {
            constexpr M m = decltype(mc)::value;
            const cycles5 a = ea_addon(m, S);
            const u32 f = ea_field(m);
            b.add(&op_cmp_ea_dn<S, m>, ea_mask(m, true), 0xB000 | sz | f, (L ? cyc2(6, 2) : cyc2(4, 2)) + a);
            if constexpr (S != 1)
                b.add(&op_cmpa_ea_an<S, m>, ea_mask(m, true), 0xB000 | (L ? 0x1C0 : 0x0C0) | f, cyc2(6, 4) + a);

            // TST
            cycles5 ct = cyc2(4, 2) + a;
            if (m == M::an)
                ct = cyc2(0, 2);
            else if (m == M::imm)
                ct = cyc2(0, 6);
            else if (m == M::pcdisp || m == M::pcindex)
                ct = only_020(2, a);
            b.add(&op_tst_ea<S, m>, ea_mask(m, false), 0x4A00 | sz | f, ct);

            // CMPI: no An or immediate operand
            if constexpr (m != M::an && m != M::imm) {
                cycles5 ci = (L ? cyc2(12, 2) : cyc2(8, 2)) + a;
                if (m == M::dn)
                    ci = L ? cyc3(14, 12, 2) : cyc2(8, 2);
                else if (m == M::pcdisp || m == M::pcindex)
                    ci = only_020(2, a);
                b.add(&op_cmpi_imm_ea<S, m>, ea_mask(m, false), 0x0C00 | sz | f, ci);
            }
        });

        const cycles5 cm = L ? cyc2(20, 9) : cyc2(12, 9);
        b.add(&op_cmpm<S, M::postinc, M::postinc>, 0xF1F8, 0xB108 | sz, cm);
        if constexpr (S == 1) {
            b.add(&op_cmpm<S, M::postinc7, M::postinc>, 0xF1FF, 0xB10F, cm);
            b.add(&op_cmpm<S, M::postinc, M::postinc7>, 0xFFF8, 0xBF08, cm);
            b.add(&op_cmpm<S, M::postinc7, M::postinc7>, 0xFFFF, 0xBF0F, cm);
        }
    });
}
