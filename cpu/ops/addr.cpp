// LEA, PEA, EXG, SWAP, LINK and UNLK.
#include <utility>

#include "cpu/core.h"
#include "cpu/ops/frame.h"
#include "cpu/ops/modes.h"

using namespace m68k;

namespace {

// Only the address is computed; the operand itself is not read and no flag word is set here.
template <M m>
void op_lea() {
    A(reg_hi()) = ea_address<m, 4>(reg_lo());
}

// The address is worked out before frame::pea is entered, so PEA (A7) pushes the value A7 had
// before the push.
template <M m>
void op_pea() {
    frame::pea(cpu_context.cpu_regs, ea_address<m, 4>(reg_lo()), [](u32 a, u32 v) { wr32(a, v); });
}

void op_exg_dn_dn() { std::swap(D(reg_hi()), D(reg_lo())); }
void op_exg_an_an() { std::swap(A(reg_hi()), A(reg_lo())); }
void op_exg_dn_an() { std::swap(D(reg_hi()), A(reg_lo())); }

void op_swap_dn() {
    u32& d = D(reg_lo());
    d = swap_flags(cpu_context, d);
}

// The word form is sign-extended: 0xFFF8 gives 0xFFFFFFF8, a displacement of -8. op_link passes
// the call as a lambda, which leaves the moment of the fetch to frame::link.
template <int S>
inline u32 link_displacement() {
    if constexpr (S == 2)
        return sext16(fetch16());
    else
        return fetch32();
}

template <int S, bool a7>
void op_link() {
    if constexpr (S == 4) {
        // Tested first, so that on other models no displacement is fetched and no link is begun.
        if (!model_in(CPU_GROUP_020)) {
            raise_illegal_instruction();
            return;
        }
    }
    frame::link<a7>(
        cpu_context.cpu_regs, reg_lo(), [](u32 a, u32 v) { wr32(a, v); }, [] { return link_displacement<S>(); });
}

void op_unlk_an() {
    frame::unlk<false>(cpu_context.cpu_regs, reg_lo(), [](u32 a) { return rd32(a); });
}

void op_unlk_a7() {
    frame::unlk<true>(cpu_context.cpu_regs, 7, [](u32 a) { return rd32(a); });
}

}  // namespace

void m68k::add_addr_move_entries(table_builder& b) {
    each_mode_in<ea::control>([&](auto mc) {
        constexpr M m = decltype(mc)::value;
        cycles5 lea{}, pea{};
        switch (m) {
        case M::ind:
            lea = cyc2(4, 6);
            pea = cyc2(12, 9);
            break;
        case M::disp:
            lea = cyc2(8, 7);
            pea = cyc2(16, 10);
            break;
        case M::index:
            lea = cyc2(12, 9);
            pea = cyc2(20, 12);
            break;
        case M::absw:
            lea = cyc2(8, 6);
            pea = cyc2(16, 9);
            break;
        case M::absl:
            lea = cyc2(12, 6);
            pea = cyc2(20, 9);
            break;
        case M::pcdisp:
            lea = cyc2(8, 7);
            pea = cyc2(16, 10);
            break;
        case M::pcindex:
            lea = cyc2(12, 9);
            pea = cyc2(20, 12);
            break;
        default: break;
        }
        b.add(&op_lea<m>, ea_mask(m, true), 0x41C0 | ea_field(m), lea);
        b.add(&op_pea<m>, ea_mask(m, false), 0x4840 | ea_field(m), pea);
    });
    // The mask leaves bits 9-11 and 0-2 free for the two registers: 0xC342 & 0xF1F8 is 0xC140,
    // which makes it EXG D1,D2.
    b.add(&op_exg_dn_dn, 0xF1F8, 0xC140, cyc2(6, 2));
    b.add(&op_exg_an_an, 0xF1F8, 0xC148, cyc2(6, 2));
    b.add(&op_exg_dn_an, 0xF1F8, 0xC188, cyc2(6, 2));
    // PEA has the same base, but the two do not collide: mode field 0 is Dn, which is not a
    // control mode.
    b.add(&op_swap_dn, 0xFFF8, 0x4840, cyc2(4, 4));
    b.add(&op_link<2, false>, 0xFFF8, 0x4E50, cyc2(16, 5));
    // 0x4E57 also fits the pattern of the entry above; this exact one carries the A7 handler.
    b.add(&op_link<2, true>, 0xFFFF, 0x4E57, cyc2(16, 5));
    b.add(&op_link<4, false>, 0xFFF8, 0x4808, cyc2(0, 6));
    b.add(&op_link<4, true>, 0xFFFF, 0x480F, cyc2(0, 6));
    b.add(&op_unlk_an, 0xFFF8, 0x4E58, cyc2(12, 6));
    b.add(&op_unlk_a7, 0xFFFF, 0x4E5F, cyc2(12, 6));
}
