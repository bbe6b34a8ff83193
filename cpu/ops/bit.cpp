// BTST, BCHG, BCLR, BSET with the bit number in a data register (dynamic)
// or in an extension word (static), on a whole data register or one byte
// of memory. Only Z changes.
#include "cpu/ops/bits_common.h"
#include "cpu/ops/modes.h"

using namespace m68k;
using namespace m68k::bits;

namespace {

// `num` is the bit number as given (register value or extension word).
template <int Op, M m>
inline void bit_op(u32 num) {
    if constexpr (m == M::dn) {
        u32& d = D(reg_lo());
        d = bit_flags<Op, 32>(cpu_context, d, num);
    } else if constexpr (m == M::imm) {
        static_assert(Op == btst, "only BTST Dn,#imm has an immediate operand");
        bit_flags<btst, 8>(cpu_context, fetch16() & 0xFF, num);
    } else {
        u32 a = ea_address<m, 1>(reg_lo());
        const u32 r = bit_flags<Op, 8>(cpu_context, rd8(a), num);
        if constexpr (Op != btst) wr8(a, r);
    }
}

// The register holding the bit number is read before the destination is
// changed, so BCHG D0,D0 uses D0's old value.
template <int Op, M m>
void bit_dn_ea() {
    bit_op<Op, m>(D(reg_hi()));
}

// The bit-number word comes before the destination's extension words.
template <int Op, M m>
void bit_imm_ea() {
    bit_op<Op, m>(fetch16());
}

}  // namespace

void m68k::add_bit_entries(table_builder& b) {
    // Bases per operation (BTST, BCHG, BCLR, BSET), 68000 / 68010 / 68020 class.
    static constexpr cycles5 dyn_dn[] = {cyc3(6, 6, 4), cyc3(8, 8, 4), cyc3(10, 10, 4), cyc3(8, 8, 4)};
    static constexpr cycles5 dyn_mem[] = {cyc3(4, 4, 4), cyc3(8, 8, 4), cyc3(8, 10, 4), cyc3(8, 8, 4)};
    static constexpr cycles5 st_dn[] = {cyc3(10, 10, 4), cyc3(12, 12, 4), cyc3(14, 14, 4), cyc3(12, 12, 4)};
    static constexpr cycles5 st_mem[] = {cyc3(8, 8, 4), cyc3(12, 12, 4), cyc3(12, 12, 4), cyc3(12, 12, 4)};

    each_int<btst, bchg, bclr, bset>([&](auto opc) {
        constexpr int Op = decltype(opc)::value;
        auto one = [&](auto mc) {
            constexpr M m = decltype(mc)::value;
            const u32 op6 = static_cast<u32>(Op) << 6;
            const cycles5 addon = ea_addon(m, 1);
            if constexpr (m != M::imm) {
                b.add(&bit_imm_ea<Op, m>, ea_mask(m, false), 0x0800 | op6 | ea_field(m),
                      (m == M::dn ? st_dn[Op] : st_mem[Op]) + addon);
            }
            b.add(&bit_dn_ea<Op, m>, ea_mask(m, true), 0x0100 | op6 | ea_field(m),
                  (m == M::dn ? dyn_dn[Op] : dyn_mem[Op]) + addon);
        };
        each_mode_in<ea::for_size(Op == btst ? ea::data : ea::data_alterable, 1)>(one);
    });
}
