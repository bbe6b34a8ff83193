// CHK (all models; the long form on the 68020 group) and CMP2/CHK2.
#include "cpu/ops/mdb.h"
#include "cpu/ops/modes.h"

using namespace m68k;

namespace {

// Only the low S bytes count, and their top bit is the sign: for S = 1, 0x180 gives -128.
template <int S>
inline i32 signed_of(u32 v) {
    if constexpr (S == 1)
        return static_cast<i8>(v);
    else if constexpr (S == 2)
        return static_cast<i16>(v);
    else
        return static_cast<i32>(v);
}

template <M m, int S>
void op_chk_ea_dn() {
    if constexpr (S == 4) {
        if (!model_in(CPU_GROUP_020)) {
            raise_illegal_instruction();
            return;
        }
    }
    cpu_record& c = cpu_context;
    i32 bound = signed_of<S>(ea_read<m, S>(reg_lo()));
    u32 d = D(reg_hi()) & size_traits<S>::mask;
    i32 value = signed_of<S>(d);
    // These flags are settled before the range test, so they are in place when a trap is raised. N
    // is written only on the two trapping paths; a value in range leaves it unchanged.
    c.flag_v = 0;
    c.flag_c = 0;
    c.flag_not_z = d;
    // Tested before the bound, so a negative value traps with N set whatever the bound is.
    if (value < 0) {
        c.flag_n = 0x80;
        raise_trap(6);
    } else if (value > bound) {
        c.flag_n = 0;
        raise_trap(6);
    }
}

template <M m, int S>
void op_cmp2_ea() {
    if (!model_in(CPU_GROUP_020)) {
        raise_illegal_instruction();
        return;
    }
    cpu_record& c = cpu_context;
    // The extension word must be fetched before the effective address, whose own words follow it.
    u32 ext = fetch16();
    // The top four bits index data and address registers as one file, with bit 15 selecting the
    // address half.
    u32 reg = c.cpu_regs[ext >> 12];
    u32 a = ea_address<m, S>(reg_lo());
    // The bounds lie side by side, lower first, each S bytes long.
    u32 lo_raw = read_sized<S>(a);
    u32 hi_raw = read_sized<S>(a + S);
    i32 lo, hi;
    if constexpr (S == 1 && mdb::is_pc_mode(m)) {
        // Byte bounds reached PC-relative count as 0-255; the program
        // depends on this.
        lo = static_cast<i32>(lo_raw);
        hi = static_cast<i32>(hi_raw);
    } else {
        lo = signed_of<S>(lo_raw);
        hi = signed_of<S>(hi_raw);
    }
    i32 value;
    if constexpr (S == 4)
        value = static_cast<i32>(reg);
    else if (ext & 0x8000)
        value = static_cast<i32>(reg & size_traits<S>::mask);
    else
        value = signed_of<S>(reg);
    // Equality with either bound sets Z. With bounds 2 and 9, a value of 9 sets Z and leaves C
    // clear, while 10 sets C alone.
    c.flag_not_z = (value == lo || value == hi) ? 0 : 1;
    bool out = value < lo || value > hi;
    c.flag_c = out ? 0x100 : 0;
    // Bit 11 of the extension word separates CHK2, which traps, from CMP2, which only sets flags;
    // both share one opcode and this handler.
    if (out && (ext & 0x800)) raise_trap(6);
}

}  // namespace

void m68k::add_bounds_entries(table_builder& b) {
    each_mode_in<ea::data>([&](auto mc) {
        constexpr M m = decltype(mc)::value;
        const u32 mk = ea_mask(m, true), f = ea_field(m);
        b.add(&op_chk_ea_dn<m, 2>, mk, 0x4180 | f, cyc(10, 8, 8, 8, 8) + ea_addon(m, 2));
        b.add(&op_chk_ea_dn<m, 4>, mk, 0x4100 | f, mdb::only_020(cyc(0, 0, 8, 8, 8) + ea_addon(m, 4)));
    });
    each_mode_in<ea::control>([&](auto mc) {
        constexpr M m = decltype(mc)::value;
        const u32 mk = ea_mask(m, false), f = ea_field(m);
        // Base 18 plus the add-on, except (d8,PC,Xn), which is 2 below it.
        cycles5 c = mdb::only_020(cyc2(0, m == M::pcindex ? 16 : 18) + ea_addon(m, 1));
        // The compared register is named in the extension word, so the opcode mask has no upper
        // register field to leave free.
        b.add(&op_cmp2_ea<m, 1>, mk, 0x00C0 | f, c);
        b.add(&op_cmp2_ea<m, 2>, mk, 0x02C0 | f, c);
        b.add(&op_cmp2_ea<m, 4>, mk, 0x04C0 | f, c);
    });
}
