// BTST, BCHG, BCLR, BSET with the bit number in a data register (dynamic)
// or in an extension word (static), on a whole data register or one byte
// of memory. Only Z changes.
#include "cpu/ops/bits_common.h"
#include "cpu/ops/modes.h"

using namespace m68k;
using namespace m68k::bits;

namespace {

enum bop : int { btst, bchg, bclr, bset };

template <int Op>
inline u32 change_bit(u32 v, u32 mask) {
    if constexpr (Op == bchg)
        return v ^ mask;
    else if constexpr (Op == bclr)
        return v & ~mask;
    else
        return v | mask;
}

// `num` is the bit number as given (register value or extension word).
template <int Op, M m>
inline void bit_op(u32 num) {
    if constexpr (m == M::dn) {
        u32& d = D(reg_lo());
        u32 mask = u32{1} << (num & 31);
        cpu_context.flag_not_z = d & mask;
        if constexpr (Op != btst) d = change_bit<Op>(d, mask);
    } else if constexpr (m == M::imm) {
        static_assert(Op == btst, "only BTST Dn,#imm has an immediate operand");
        cpu_context.flag_not_z = fetch16() & 0xFF & (u32{1} << (num & 7));
    } else {
        u32 a = ea_address<m, 1>(reg_lo());
        u32 mask = u32{1} << (num & 7);
        u32 v = rd8(a);
        cpu_context.flag_not_z = v & mask;
        if constexpr (Op != btst) wr8(a, change_bit<Op>(v, mask));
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
