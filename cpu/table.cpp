// The pattern table, its expansion into the dispatch table and cycle
// columns, and the indexed effective address.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cpu/core.h"

using namespace m68k;

cpu_handler opcode_dispatch[65536];
u8 opcode_cycles[5][65536];

const u8 index_ea_cycles[64] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5,  7,  7,  0, 5,  7,  7,  0, 5,  7,  7,  0, 5,  7,  7,
    2, 7, 9, 9, 0, 7, 9, 9, 0, 7, 9, 9, 0, 7, 9, 9, 6, 11, 13, 13, 0, 11, 13, 13, 0, 11, 13, 13, 0, 11, 13, 13,
};

namespace {

constexpr int max_entries = 2048;
opcode_handler_entry entries[max_entries];
int entry_count;
bool assembled;

// Mask groups after the general entries, in expansion order.
constexpr u32 group_masks[] = {0xFF00, 0xF1F8, 0xFFF0, 0xF1FF, 0xFFF8, 0xFFFF};

int group_rank(u32 mask) {
    for (int i = 0; i < 6; ++i)
        if (group_masks[i] == mask) return i + 1;
    return 0;  // general
}

void assemble_table() {
    if (assembled) return;
    table_builder b;
    entry_count = 0;
    add_general_entries(b);
    add_system_entries(b);
    add_branch_entries(b);
    add_scc_trap_entries(b);
    add_move_entries(b);
    add_movem_entries(b);
    add_addr_move_entries(b);
    add_muldiv_entries(b);
    add_bounds_entries(b);
    add_bcd_entries(b);
    add_rmw_entries(b);
    add_add_entries(b);
    add_sub_entries(b);
    add_compare_entries(b);
    add_negate_entries(b);
    add_logic_entries(b);
    add_shift_entries(b);
    add_bit_entries(b);
    add_bitfield_entries(b);
    // Group order is the table's contract; inside a group the families keep
    // their order (only the general group depends on it).
    std::stable_sort(entries, entries + entry_count, [](const opcode_handler_entry& x, const opcode_handler_entry& y) {
        return group_rank(x.mask) < group_rank(y.mask);
    });
    entries[entry_count] = opcode_handler_entry{};
    opcode_handler_table = entries;
    opcode_handler_count = entry_count;
    assembled = true;
}

void record(const opcode_handler_entry& e, u32 w) {
    opcode_dispatch[w] = e.handler;
    for (int k = 0; k < 5; ++k) opcode_cycles[k][w] = e.cycles[k];
}

// Words of a group entry: its match with every combination of the free bits.
void enumerate(const opcode_handler_entry& e) {
    u32 free = ~e.mask & 0xFFFF;
    // Walk the subsets of `free`.
    u32 sub = 0;
    do {
        record(e, e.match | sub);
        sub = (sub - free) & free;
    } while (sub != 0);
}

}  // namespace

const opcode_handler_entry* opcode_handler_table = entries;
int opcode_handler_count;

// A pattern past the table's room would leave its words illegal: the
// interpreter refuses to start instead.
void m68k::table_builder::add(cpu_handler h, u32 mask, u32 match, cycles5 c) {
    if (entry_count >= max_entries - 1) {
        std::fprintf(stderr, "interpreter: more than %d opcode patterns\n", max_entries - 1);
        std::abort();
    }
    opcode_handler_entry& e = entries[entry_count++];
    e.handler = h;
    e.mask = mask;
    e.match = match & mask;
    std::memcpy(e.cycles, c.data(), 5);
}

void cpu_build_tables() {
    assemble_table();
    for (u32 w = 0; w < 65536; ++w) opcode_dispatch[w] = op_illegal;
    std::memset(opcode_cycles, 0, sizeof(opcode_cycles));

    const opcode_handler_entry* e = opcode_handler_table;
    // General entries: everything before the first 0xFF00 entry.
    for (; e->handler && e->mask != 0xFF00; ++e)
        for (u32 w = 0; w < 65536; ++w)
            if ((w & e->mask) == e->match) record(*e, w);
    for (u32 gm : group_masks)
        for (; e->handler && e->mask == gm; ++e) enumerate(*e);
    build_run_dispatch();
}

// ---------------------------------------------------------------------------

u32 m68k::ea_index(u32 base) {
    u32 e = fetch16();
    u32 x = cpu_context.cpu_regs[e >> 12];
    if (!(e & 0x800)) x = sext16(x);
    if (model_in(CPU_GROUP_000)) return base + sext8(e) + x;
    if (!(e & 0x100)) {
        if (model_in(CPU_GROUP_020)) x <<= (e >> 9) & 3;
        return base + sext8(e) + x;
    }
    cycles_left -= index_ea_cycles[e & 0x3F];
    if (e & 0x80) base = 0;
    if (e & 0x40)
        x = 0;
    else
        x <<= (e >> 9) & 3;
    u32 bd = 0;
    switch ((e >> 4) & 3) {
    case 2: bd = sext16(fetch16()); break;
    case 3: bd = fetch32(); break;
    default: break;
    }
    if ((e & 7) == 0) return base + x + bd;
    u32 od = 0;
    switch (e & 3) {
    case 2: od = sext16(fetch16()); break;
    case 3: od = fetch32(); break;
    default: break;
    }
    if (e & 4) return rd32(base + bd) + x + od;
    return rd32(base + x + bd) + od;
}
