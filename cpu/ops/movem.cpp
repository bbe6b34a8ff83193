// MOVEM, MOVEP and MOVE16.
#include "cpu/core.h"
#include "cpu/ops/modes.h"
#include "cpu/ops/order.h"

using namespace m68k;

namespace {

// The number of registers is known only at run time, so the table holds the base cost and this
// adds the rest: a shift of 2 makes five registers cost 20.
inline void charge_registers(int n, int size) {
    const cpu_record& c = cpu_context;
    cycles_left -= n << (size == 4 ? c.movem_long_shift : c.movem_word_shift);
}

template <int S, M m>
void op_movem_list_ea() {
    // The register list comes before the address's own extension words, so it must be fetched
    // first.
    const u32 list = fetch16();
    int n = 0;
    if constexpr (m == M::predec) {
        const u32 r = reg_lo();
        const u32 an_before = A(r);
        u32 a = an_before;
        order::movem_predec_registers(list, [&](int reg) {
            u32 v = (reg == static_cast<int>(8 + r)) ? an_before : cpu_context.cpu_regs[reg];
            // Lowered before each store, so after the last one `a` is the address An must end
            // with.
            a -= S;
            if constexpr (S == 4)
                order::long_to_predec(a, v, wr16);
            else
                wr16(a, v);
            ++n;
        });
        // An changes only once all stores are done, and an empty list leaves it as it was.
        A(r) = a;
    } else {
        u32 a = ea_address<m, S>(reg_lo());
        // Bit i stands for register i, D0-D7 and then A0-A7, at rising addresses: list 0x0103 with
        // longs puts D0 at a, D1 at a + 4 and A0 at a + 8.
        for (int i = 0; i < 16; ++i) {
            if (!(list & (1u << i))) continue;
            write_sized<S>(a, cpu_context.cpu_regs[i]);
            a += S;
            ++n;
        }
    }
    charge_registers(n, S);
}

template <int S, M m>
void op_movem_ea_list() {
    const u32 list = fetch16();
    int n = 0;
    u32 a;
    // (An)+ steps by the whole transfer, not by one operand, so the register is read directly here
    // and updated after the loop.
    if constexpr (m == M::postinc)
        a = A(reg_lo());
    else
        a = ea_address<m, S>(reg_lo());
    for (int i = 0; i < 16; ++i) {
        if (!(list & (1u << i))) continue;
        u32 v = read_sized<S>(a);
        // A word load fills the whole register, data registers included.
        if constexpr (S == 2) v = sext16(v);
        cpu_context.cpu_regs[i] = v;
        a += S;
        ++n;
    }
    // Written last, so the end address replaces whatever the list loaded into An.
    if constexpr (m == M::postinc) A(reg_lo()) = a;
    charge_registers(n, S);
}

// The bytes go to every second address, high byte first: 0x11223344 puts 0x11 at a, 0x22 at a + 2,
// 0x33 at a + 4 and 0x44 at a + 6.
template <int S, bool to_memory>
void op_movep() {
    const u32 a = A(reg_lo()) + sext16(fetch16());
    u32& d = D(reg_hi());
    if constexpr (to_memory) {
        if constexpr (S == 2) {
            wr8(a, d >> 8);
            wr8(a + 2, d);
        } else {
            wr8(a, d >> 24);
            wr8(a + 2, d >> 16);
            wr8(a + 4, d >> 8);
            wr8(a + 6, d);
        }
    } else {
        // Separate locals fix the order of the reads, which a single expression would leave open.
        // The word form keeps the register's high half.
        if constexpr (S == 2) {
            u32 hi = rd8(a);
            u32 lo = rd8(a + 2);
            d = (d & 0xFFFF0000) | (hi << 8) | lo;
        } else {
            u32 b0 = rd8(a);
            u32 b1 = rd8(a + 2);
            u32 b2 = rd8(a + 4);
            u32 b3 = rd8(a + 6);
            d = (b0 << 24) | (b1 << 16) | (b2 << 8) | b3;
        }
    }
}

void op_move16_postinc_postinc() {
    const u32 e = fetch16();
    const u32 ax = reg_lo();
    const u32 ay = (e >> 12) & 7;
    // Both registers stay unchanged until all four longs have moved, so each address is the start
    // plus 4 * k.
    for (u32 k = 0; k < 4; ++k) {
        u32 v = rd32(A(ax) + 4 * k);
        wr32(A(ay) + 4 * k, v);
    }
    A(ax) += 16;
    A(ay) += 16;
}

}  // namespace

void m68k::add_movem_entries(table_builder& b) {
    // Complete base costs by mode, with no ea_addon on top; the modes registered below all have a
    // case, so the defaults go unused.
    auto to_mem = [](M m) {
        switch (m) {
        case M::ind: return cyc2(8, 8);
        case M::predec: return cyc2(8, 4);
        case M::disp: return cyc2(12, 9);
        case M::index: return cyc2(14, 11);
        case M::absw: return cyc2(12, 8);
        case M::absl: return cyc2(16, 8);
        default: return cyc2(0, 0);
        }
    };
    auto to_regs = [](M m) {
        switch (m) {
        case M::ind: return cyc2(12, 12);
        case M::postinc: return cyc2(12, 8);
        case M::disp: return cyc2(16, 13);
        case M::index: return cyc2(18, 15);
        case M::absw: return cyc2(16, 12);
        case M::absl: return cyc2(20, 12);
        case M::pcdisp: return cyc2(16, 9);
        case M::pcindex: return cyc2(18, 11);
        default: return cyc2(0, 0);
        }
    };
    each_int<2, 4>([&](auto zc) {
        constexpr int S = decltype(zc)::value;
        constexpr u32 sz = S == 4 ? 0x40 : 0x00;
        each_mode_in<ea::control_alterable_or_predec>([&](auto mc) {
            constexpr M m = decltype(mc)::value;
            b.add(&op_movem_list_ea<S, m>, ea_mask(m, false), 0x4880 | sz | ea_field(m), to_mem(m));
        });
        each_mode_in<ea::control_or_postinc>([&](auto mc) {
            constexpr M m = decltype(mc)::value;
            b.add(&op_movem_ea_list<S, m>, ea_mask(m, false), 0x4C80 | sz | ea_field(m), to_regs(m));
        });
    });
    b.add(&op_movep<2, false>, 0xF1F8, 0x0108, cyc(16, 16, 12, 12, 12));
    b.add(&op_movep<4, false>, 0xF1F8, 0x0148, cyc(24, 24, 18, 18, 18));
    b.add(&op_movep<2, true>, 0xF1F8, 0x0188, cyc(16, 16, 11, 11, 11));
    b.add(&op_movep<4, true>, 0xF1F8, 0x01C8, cyc(24, 24, 17, 17, 17));
    b.add(&op_move16_postinc_postinc, 0xFFF8, 0xF620, cyc(0, 0, 0, 0, 4));
}
