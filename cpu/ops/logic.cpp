// AND, OR, EOR, NOT and the immediate forms ANDI, ORI, EORI to <ea>.
// Every form sets N and Z from the sized result, clears V and C and leaves X.
#include "cpu/ops/bits_common.h"
#include "cpu/ops/modes.h"

using namespace m68k;
using namespace m68k::bits;

namespace {

struct and_op {
    static u32 apply(u32 a, u32 b) { return a & b; }
};
struct or_op {
    static u32 apply(u32 a, u32 b) { return a | b; }
};
struct eor_op {
    static u32 apply(u32 a, u32 b) { return a ^ b; }
};

// <ea>,Dn: the source is read (with its register update) before Dn.
template <class Op, int S, M m>
void logic_ea_dn() {
    u32 src = ea_read<m, S>(reg_lo());
    u32 dn = reg_hi();
    u32 r = Op::apply(D(dn), src) & size_traits<S>::mask;
    set_dn<S>(dn, r);
    set_flags_logic<S>(r);
}

// Combines `src` into the destination <ea> (register or read-modify-write).
template <class Op, int S, M m>
inline void logic_into_ea(u32 src) {
    if constexpr (m == M::dn) {
        u32 r = Op::apply(D(reg_lo()), src) & size_traits<S>::mask;
        set_dn<S>(reg_lo(), r);
        set_flags_logic<S>(r);
    } else {
        u32 a = ea_address<m, S>(reg_lo());
        u32 r = Op::apply(read_sized<S>(a), src) & size_traits<S>::mask;
        set_flags_logic<S>(r);
        write_sized<S>(a, r);
    }
}

// Dn,<ea> (the register is a data register, so reading it before the
// address update is the same as after).
template <class Op, int S, M m>
void logic_dn_ea() {
    logic_into_ea<Op, S, m>(D(reg_hi()) & size_traits<S>::mask);
}

// #imm,<ea>: the immediate precedes the destination's extension words.
template <class Op, int S, M m>
void logic_imm_ea() {
    u32 imm = ea_read<M::imm, S>(0);
    logic_into_ea<Op, S, m>(imm);
}

template <int S, M m>
void not_ea() {
    if constexpr (m == M::dn) {
        set_dn<S>(reg_lo(), not_flags<S>(cpu_context, D(reg_lo())));
    } else {
        u32 a = ea_address<m, S>(reg_lo());
        write_sized<S>(a, not_flags<S>(cpu_context, read_sized<S>(a)));
    }
}

// Handlers under the table's names.
template <int S, M m>
void op_and_ea_dn() {
    logic_ea_dn<and_op, S, m>();
}
template <int S, M m>
void op_or_ea_dn() {
    logic_ea_dn<or_op, S, m>();
}
template <int S, M m>
void op_and_dn_ea() {
    logic_dn_ea<and_op, S, m>();
}
template <int S, M m>
void op_or_dn_ea() {
    logic_dn_ea<or_op, S, m>();
}
template <int S, M m>
void op_eor_dn_ea() {
    logic_dn_ea<eor_op, S, m>();
}
template <int S, M m>
void op_not_ea() {
    not_ea<S, m>();
}
template <int S, M m>
void op_ori_imm_ea() {
    logic_imm_ea<or_op, S, m>();
}
template <int S, M m>
void op_andi_imm_ea() {
    logic_imm_ea<and_op, S, m>();
}
template <int S, M m>
void op_eori_imm_ea() {
    logic_imm_ea<eor_op, S, m>();
}

}  // namespace

void m68k::add_logic_entries(table_builder& b) {
    // Registers one handler template over its modes for all three sizes,
    // plus the byte A7 forms. `base` gives the form's base cycles per size
    // and mode; the add-on of the <ea> is added to it.
    auto add_form = [&b](auto handler_of, u32 word, bool reg_hi_varies, auto base, auto modes) {
        constexpr mode_set set = decltype(modes)::value;
        each_size([&](auto s) {
            constexpr int S = decltype(s)::value;
            auto one = [&](auto mc) {
                constexpr M m = decltype(mc)::value;
                cycles5 c = base(S, m) + ea_addon(m, S);
                b.add(handler_of.template operator()<S, m>(), ea_mask(m, reg_hi_varies),
                      word | size_bits(S) | ea_field(m), c);
            };
            each_mode_in<ea::for_size(set, S)>(one);
        });
    };

    constexpr std::integral_constant<mode_set, ea::data> src_modes;
    constexpr std::integral_constant<mode_set, ea::memory_alterable> mem_modes;
    constexpr std::integral_constant<mode_set, ea::data_alterable> alt_modes;

    // AND, OR <ea>,Dn: the 68000 charges 2 more for an immediate source.
    auto ea_dn_base = [](int S, M m) {
        if (m == M::imm) return S == 4 ? cyc3(8, 6, 2) : cyc3(6, 4, 2);
        return S == 4 ? cyc3(6, 6, 2) : cyc3(4, 4, 2);
    };
    auto dn_ea_base = [](int S, M m) {
        if (m == M::dn) return S == 4 ? cyc3(8, 6, 2) : cyc3(4, 4, 2);  // EOR Dn,Dn
        return S == 4 ? cyc3(12, 12, 4) : cyc3(8, 8, 4);
    };
    auto not_base = [](int S, M m) {
        if (m == M::dn) return S == 4 ? cyc3(6, 6, 2) : cyc3(4, 4, 2);
        return S == 4 ? cyc3(12, 12, 4) : cyc3(8, 8, 4);
    };
    // Immediate forms: the immediate's fetch is part of the base.
    auto imm_base = [](int long_dn_000, int long_dn_010) {
        return [=](int S, M m) {
            if (m == M::dn) return S == 4 ? cyc3(long_dn_000, long_dn_010, 2) : cyc3(8, 8, 2);
            return S == 4 ? cyc3(20, 20, 4) : cyc3(12, 12, 4);
        };
    };

    add_form([]<int S, M m>() { return &op_and_ea_dn<S, m>; }, 0xC000, true, ea_dn_base, src_modes);
    add_form([]<int S, M m>() { return &op_or_ea_dn<S, m>; }, 0x8000, true, ea_dn_base, src_modes);
    add_form([]<int S, M m>() { return &op_and_dn_ea<S, m>; }, 0xC100, true, dn_ea_base, mem_modes);
    add_form([]<int S, M m>() { return &op_or_dn_ea<S, m>; }, 0x8100, true, dn_ea_base, mem_modes);
    add_form([]<int S, M m>() { return &op_eor_dn_ea<S, m>; }, 0xB100, true, dn_ea_base, alt_modes);
    add_form([]<int S, M m>() { return &op_not_ea<S, m>; }, 0x4600, false, not_base, alt_modes);
    add_form([]<int S, M m>() { return &op_ori_imm_ea<S, m>; }, 0x0000, false, imm_base(16, 14), alt_modes);
    add_form([]<int S, M m>() { return &op_andi_imm_ea<S, m>; }, 0x0200, false, imm_base(14, 14), alt_modes);
    add_form([]<int S, M m>() { return &op_eori_imm_ea<S, m>; }, 0x0A00, false, imm_base(16, 14), alt_modes);
}
