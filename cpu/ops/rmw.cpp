// TAS (every model, always writes back) and CAS, CAS2 (68020 group).
#include "cpu/ops/mdb.h"
#include "cpu/ops/modes.h"

using namespace m68k;

namespace {

// TAS sets the top bit of a byte whatever it held, while CAS and CAS2 write only when their
// compares match and otherwise load memory into the compare registers. The CAS handlers test the
// model before fetching anything, so a refused instruction consumes no extension word. Table
// entries carry the base cost, and a successful compare takes its extra cycles in the handler.
void op_tas_dn() {
    cpu_record& c = cpu_context;
    u32& d = D(reg_lo());
    // N is read from bit 7, so the whole register may go in; Z needs the mask, since stray upper
    // bits would make a zero byte look nonzero.
    c.flag_n = d;
    c.flag_not_z = d & 0xFF;
    c.flag_v = 0;
    c.flag_c = 0;
    d |= 0x80;
}

template <M m>
void op_tas_ea() {
    cpu_record& c = cpu_context;
    u32 a = ea_address<m, 1>(reg_lo());
    u32 v = rd8(a);
    c.flag_n = v;
    c.flag_not_z = v;
    c.flag_v = 0;
    c.flag_c = 0;
    wr8(a, v | 0x80);
}

// CAS and CAS2 charge this on top of the table when they write.
constexpr int cas_write_cycles = 3;

template <M m, int S>
void op_cas_ea() {
    if (!model_in(CPU_GROUP_020)) {
        raise_illegal_instruction();
        return;
    }
    // The extension word precedes any address words, so it must be fetched before ea_address.
    // 0x0081 gives Dc = 1 and Du = 2.
    u32 ext = fetch16();
    u32 dc = ext & 7, du = (ext >> 6) & 7;
    u32 a = ea_address<m, S>(reg_lo());
    u32 v = read_sized<S>(a);
    if (mdb::compare_flags<S>(D(dc), v) == 0) {
        cycles_left -= cas_write_cycles;
        write_sized<S>(a, D(du));
    } else {
        set_dn<S>(dc, v);
    }
}

template <int S>
void op_cas2() {
    if (!model_in(CPU_GROUP_020)) {
        raise_illegal_instruction();
        return;
    }
    cpu_record& c = cpu_context;
    u32 ext = fetch32();
    u32 w1 = ext >> 16, w2 = ext & 0xFFFF;
    // The top four bits index all sixteen registers: w1 = 0x9081 takes its address from A1,
    // compares D1 and stores D2.
    u32 a1 = c.cpu_regs[w1 >> 12], a2 = c.cpu_regs[w2 >> 12];
    u32 dc1 = w1 & 7, dc2 = w2 & 7;
    // Both operands are read before either compare.
    u32 v1 = read_sized<S>(a1);
    u32 v2 = read_sized<S>(a2);
    // The second compare runs only if the first matched, so a first mismatch leaves its own flags
    // standing.
    bool equal = mdb::compare_flags<S>(D(dc1), v1) == 0 && mdb::compare_flags<S>(D(dc2), v2) == 0;
    if (equal) {
        cycles_left -= cas_write_cycles;
        write_sized<S>(a1, D((w1 >> 6) & 7));
        write_sized<S>(a2, D((w2 >> 6) & 7));
        return;
    }
    auto load = [](u32 dc, u32 w, u32 v) {
        if constexpr (S == 4)
            D(dc) = v;
        else if (w & 0x8000)
            D(dc) = sext16(v);  // address-register operand
        else
            set_dn<2>(dc, v);
    };
    // Both registers are loaded even if one compare matched; when they are the same register, the
    // second load lands last.
    load(dc1, w1, v1);
    load(dc2, w2, v2);
}

}  // namespace

void m68k::add_rmw_entries(table_builder& b) {
    b.add(&op_tas_dn, 0xFFF8, 0x4AC0, cyc2(4, 4));
    each_mode_in<ea::for_size(ea::memory_alterable, 1)>([&](auto mc) {
        constexpr M m = decltype(mc)::value;
        const u32 mk = ea_mask(m, false), f = ea_field(m);
        b.add(&op_tas_ea<m>, mk, 0x4AC0 | f, cyc2(14, 12) + ea_addon(m, 1));
        const cycles5 c = mdb::only_020(cyc2(0, 12) + ea_addon(m, 1));
        b.add(&op_cas_ea<m, 1>, mk, 0x0AC0 | f, c);
        if constexpr (m != M::postinc7 && m != M::predec7) {
            b.add(&op_cas_ea<m, 2>, mk, 0x0CC0 | f, c);
            b.add(&op_cas_ea<m, 4>, mk, 0x0EC0 | f, c);
        }
    });
    b.add(&op_cas2<2>, 0xFFFF, 0x0CFC, cyc(0, 0, 12, 12, 12));
    b.add(&op_cas2<4>, 0xFFFF, 0x0EFC, cyc(0, 0, 12, 12, 12));
}
