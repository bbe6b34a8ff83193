// The live record, models, images, register access, interrupt lines, hooks
// and the status register.
#include <cstring>

#include "cpu/core.h"

// Holds the processor's live state in one global record and gives the host ways to configure,
// inspect, copy and interrupt it. Model selection fills that record with masks, cycle tables and
// timing adjustments taken from constant rows. The status register is kept split into separate
// fields, which are packed and unpacked on demand, and a full write also exchanges the active
// stack pointer. Interrupt input is reduced to a level stored in the record, positioned like the
// status register's mask bits. Initialisation puts the default hooks back, so host hooks have to
// be installed after it.
cpu_record cpu_context;
i32 cycles_left;
i32 cycles_granted;
bool tables_built;
std::jmp_buf bus_error_jmp;

const char* const cpu_model_names[11] = {"Invalid CPU", "M68000",   "M68010",   "M68EC020", "M68020",  "M68EC030",
                                         "M68030",      "M68EC040", "M68LC040", "M68040",   "SCC68070"};

using namespace m68k;

namespace {

// Array position is the slot number, so this order must match the numbering used by cpu_set_hook
// and host_hooks.
constexpr cpu_hook default_hooks[11] = {
    cpu_default_hook_0, cpu_default_hook_1, cpu_default_hook_2,  cpu_default_hook_3,
    cpu_default_hook_4, cpu_default_hook_5, cpu_default_hook_6,  cpu_default_hook_7,
    cpu_default_hook_8, cpu_default_hook_9, cpu_default_hook_10,
};

cpu_hook default_hook(int slot) { return default_hooks[slot]; }

// The column picks both the opcode and the exception cycle tables, while timing separately picks a
// row of timing_rows; models can share one and differ in the other.
struct model_row {
    u32 bit, address_mask, sr_mask;
    int column;
    u32 has_pmmu;
    int timing;  // 0: 68000, 1: 68010, 2: later models
};

constexpr model_row model_rows[11] = {
    {},
    {0x001, 0x00FFFFFF, 0xA71F, 0, 0, 0},
    {0x004, 0x00FFFFFF, 0xA71F, 1, 0, 1},
    {0x008, 0x00FFFFFF, 0xF71F, 2, 0, 2},
    {0x010, 0xFFFFFFFF, 0xF71F, 2, 0, 2},
    {0x020, 0xFFFFFFFF, 0xF71F, 3, 0, 2},
    {0x040, 0xFFFFFFFF, 0xF71F, 3, 1, 2},
    {0x080, 0xFFFFFFFF, 0xF71F, 4, 0, 2},
    {0x100, 0, 0xF71F, 4, 1, 2},  // address mask left as it was
    {0x200, 0xFFFFFFFF, 0xF71F, 4, 1, 2},
    {},
};

// bcc8, bcc16, dbcc loop, dbcc expired, scc true, movem w, movem l, shift count, reset
constexpr i32 timing_rows[3][9] = {
    {-2, 2, -2, 2, 2, 2, 3, 1, 132},
    {-4, 0, 0, 6, 0, 2, 3, 1, 130},
    {-2, 0, 0, 4, 0, 2, 2, 0, 518},
};

// The nine timing values are copied by position, so the columns of timing_rows and the indexes
// here must change together.
void apply_model_row(int type) {
    const model_row& m = model_rows[type];
    cpu_record& c = cpu_context;
    c.cpu_model = m.bit;
    if (type != CPU_TYPE_68LC040) c.address_mask = m.address_mask;
    c.sr_mask = m.sr_mask;
    c.cycle_column = opcode_cycles[m.column];
    c.exception_cycles = exception_cycle_table[m.column];
    c.has_pmmu = m.has_pmmu;
    const i32* t = timing_rows[m.timing];
    c.bcc8_untaken_adj = t[0];
    c.bcc16_untaken_adj = t[1];
    c.dbcc_loop_adj = t[2];
    c.dbcc_expired_adj = t[3];
    c.scc_true_adj = t[4];
    c.movem_word_shift = t[5];
    c.movem_long_shift = t[6];
    c.shift_count_shift = t[7];
    c.reset_instr_cycles = t[8];
}

// Steps 1-3 of a status-register write: mask, flags, system bits.
void set_sr_fields(u32 v) {
    cpu_record& c = cpu_context;
    // Bits the model lacks are dropped first: with mask 0xA71F, bits 14 and 12 vanish, so trace0
    // and master stay zero on those models.
    v &= c.sr_mask;
    c.int_mask = v & 0x700;
    write_ccr(v);
    c.trace1 = v & 0x8000;
    c.trace0 = v & 0x4000;
    // Bit 13 becomes 4 and bit 12 becomes 2, so the two fields never overlap. Writing 0x2704 gives
    // supervisor 4, master 0, int_mask 0x700 and flag_not_z 0.
    c.supervisor = (v >> 11) & 4;
    c.master = (v >> 11) & 2;
}

}  // namespace

void cpu_init() {
    if (!tables_built) {
        cpu_build_tables();
        tables_built = true;
    }
    // Runs on each call, unlike the table build, and so replaces hooks installed earlier.
    for (int i = 0; i < 11; ++i) cpu_context.host_hooks[i] = default_hook(i);
}

void cpu_set_model(int type) {
    if (type < 1 || type > 10) return;
    // Borrows the 68010 row, then overrides two fields. The overrides must come second, because
    // applying the row writes both of them.
    if (type == CPU_TYPE_SCC68070) {
        apply_model_row(CPU_TYPE_68010);
        cpu_context.address_mask = 0xFFFFFFFF;
        cpu_context.cpu_model = CPU_SCC68070;
        return;
    }
    apply_model_row(type);
}

size_t cpu_context_size() { return sizeof(cpu_record); }

// A null image turns the call into a size query. The copy includes the hook pointers, so an image
// is only meaningful within the running process; the cycle counters are separate globals and are
// not in it.
size_t cpu_save_context(void* image) {
    if (image) std::memcpy(image, &cpu_context, sizeof(cpu_record));
    return sizeof(cpu_record);
}

void cpu_load_context(const void* image) {
    if (image) std::memcpy(&cpu_context, image, sizeof(cpu_record));
}

// Unlike the other defaults, this one changes state: it drops the current interrupt level.
int cpu_default_hook_0(int) {
    cpu_context.int_level = 0;
    return -1;
}
int cpu_default_hook_1(int) { return 0; }
int cpu_default_hook_2(int) { return 0; }
int cpu_default_hook_3(int) { return 0; }
int cpu_default_hook_4(int) { return 0; }
int cpu_default_hook_5(int) { return 1; }
int cpu_default_hook_6(int) { return 0; }
int cpu_default_hook_7(int) { return 0; }
int cpu_default_hook_8(int) { return 0; }
int cpu_default_hook_9(int) { return 0; }
int cpu_default_hook_10(int) { return 0; }

// Passing null reinstates the slot's default, so callers never store an empty hook; slots out of
// range are ignored.
void cpu_set_hook(int slot, cpu_hook fn) {
    if (slot < 0 || slot > 10) return;
    cpu_context.host_hooks[slot] = fn ? fn : default_hook(slot);
}

#define ZK_HOOK_SETTER(n) \
    void cpu_set_hook_##n(cpu_hook fn) { cpu_set_hook(n, fn); }
ZK_HOOK_SETTER(0)
ZK_HOOK_SETTER(1)
ZK_HOOK_SETTER(2)
ZK_HOOK_SETTER(3)
ZK_HOOK_SETTER(4)
ZK_HOOK_SETTER(5)
ZK_HOOK_SETTER(6)
ZK_HOOK_SETTER(7)
ZK_HOOK_SETTER(8)
ZK_HOOK_SETTER(9)
ZK_HOOK_SETTER(10)
#undef ZK_HOOK_SETTER

// ---------------------------------------------------------------------------
// Status register.

namespace {
// Takes the record as a parameter so that a saved image can be read as well as the live one. Z is
// stored inverted: any nonzero flag_not_z means the bit is clear.
u32 sr_of(const cpu_record& c) {
    return c.trace1 | c.trace0 | (c.supervisor << 11) | (c.master << 11) | c.int_mask | ((c.flag_x >> 4) & 0x10) |
           ((c.flag_n >> 4) & 0x08) | (c.flag_not_z == 0 ? 4u : 0u) | ((c.flag_v >> 6) & 0x02) |
           ((c.flag_c >> 8) & 0x01);
}
}  // namespace

u32 assemble_sr() { return sr_of(cpu_context); }

// X and C are kept in bit 8, N and V in bit 7, the positions sr_of shifts back from. For example,
// 0x11 sets flag_x and flag_c to 0x100 and leaves N and V zero.
void write_ccr(u32 v) {
    cpu_record& c = cpu_context;
    c.flag_x = (v << 4) & 0x100;
    c.flag_n = (v << 4) & 0x80;
    c.flag_not_z = ((v >> 2) ^ 1) & 1;
    c.flag_v = (v << 6) & 0x80;
    c.flag_c = (v << 8) & 0x100;
}

void m68k::write_sr_no_check(u32 v) {
    cpu_record& c = cpu_context;
    // The old slot has to be worked out before the fields change, since it depends on the outgoing
    // mode.
    u32 old_slot = stack_slot(c.supervisor, c.master);
    keep_stack_pointer();
    set_sr_fields(v);
    // Parks A7 in the outgoing mode's slot, then loads the incoming one. When the mode is
    // unchanged both are the same slot, and A7 keeps its value.
    c.stack_ptrs[old_slot] = c.cpu_regs[15];
    c.cpu_regs[15] = c.stack_ptrs[stack_slot(c.supervisor, c.master)];
}

void write_sr(u32 v) {
    write_sr_no_check(v);
    // Comes last because a lowered mask can let a waiting level through, and the check must see
    // the new mode and stack.
    check_interrupts();
}

// ---------------------------------------------------------------------------
// Register access by number.

u32 cpu_get_register(const void* image, int n) {
    // A null image selects the live record; otherwise it must point to a suitably aligned
    // cpu_record.
    const cpu_record& c = image ? *static_cast<const cpu_record*>(image) : cpu_context;
    if (n >= 0 && n <= 15) return c.cpu_regs[n];
    switch (n) {
    case 16: return c.pc;
    case 17: return sr_of(c);
    case 18: return c.cpu_regs[15];
    // The active mode's stack pointer lives in A7 and the others in their slots, so registers 19
    // to 21 choose by the supervisor and master fields.
    case 19: return c.supervisor ? c.stack_ptrs[USP_SLOT] : c.cpu_regs[15];
    case 20: return (c.supervisor && !c.master) ? c.cpu_regs[15] : c.stack_ptrs[ISP_SLOT];
    case 21: return (c.supervisor && c.master) ? c.cpu_regs[15] : c.stack_ptrs[MSP_SLOT];
    case 22: return c.sfc;
    case 23: return c.dfc;
    case 24: return c.vbr;
    case 25: return c.cacr;
    case 26: return c.caar;
    case 27: return c.prefetch_addr;
    case 28: return c.prefetch_data;
    case 29: return c.prev_pc;
    case 30: return c.opcode;
    case 31:
        switch (c.cpu_model) {
        case 0x001: return 1;
        case 0x004: return 2;
        case 0x008: return 3;
        case 0x010: return 4;
        case 0x200: return 9;
        default: return 0;
        }
    default: return 0;
    }
}

void cpu_set_register(int n, u32 v) {
    cpu_record& c = cpu_context;
    if (n == 15 || (n >= 18 && n <= 21)) keep_stack_pointer();
    if (n >= 0 && n <= 15) {
        c.cpu_regs[n] = v;
        return;
    }
    switch (n) {
    case 16: c.pc = v; break;
    // Changes the fields only: no stack exchange and no interrupt check, unlike write_sr.
    // Registers 19 to 21 written afterwards are routed by the new mode.
    case 17: set_sr_fields(v); break;
    case 18: c.cpu_regs[15] = v; break;
    case 19: (c.supervisor ? c.stack_ptrs[USP_SLOT] : c.cpu_regs[15]) = v; break;
    case 20: ((c.supervisor && !c.master) ? c.cpu_regs[15] : c.stack_ptrs[ISP_SLOT]) = v; break;
    case 21: ((c.supervisor && c.master) ? c.cpu_regs[15] : c.stack_ptrs[MSP_SLOT]) = v; break;
    case 22: c.sfc = v & 7; break;
    case 23: c.dfc = v & 7; break;
    case 24: c.vbr = v; break;
    case 25: c.cacr = v; break;
    case 26: c.caar = v; break;
    case 29: c.prev_pc = v; break;
    case 30: c.opcode = v & 0xFFFF; break;
    case 31: cpu_set_model(static_cast<int>(v)); break;
    default: break;
    }
}

// ---------------------------------------------------------------------------
// Interrupt lines.

u32 cpu_set_irq(int level) {
    // Returns the previous level still shifted left by 8, so level 3 comes back as 0x300. Level 7
    // is latched only on the change to it; holding it does not set nmi_pending again.
    cpu_record& c = cpu_context;
    u32 old = c.int_level;
    c.int_level = static_cast<u32>(level & 7) << 8;
    if (c.int_level == 0x700 && old != 0x700) c.nmi_pending = 1;
    return old;
}

void cpu_set_irq_line(int line, int state) {
    cpu_record& c = cpu_context;
    u32 bit = 1u << (line & 31);
    if (state)
        c.irq_lines |= bit;
    else
        c.irq_lines &= ~bit;
    u32 old = c.int_level;
    if (c.irq_lines & 0x80) {
        c.int_level = 0x700;
        if (old != 0x700) c.nmi_pending = 1;
        return;
    }
    c.int_level = 0;
    for (int l = 6; l >= 1; --l) {
        if (c.irq_lines & (1u << l)) {
            c.int_level = static_cast<u32>(l) << 8;
            break;
        }
    }
}

int cpu_irq_line(int line) { return (cpu_context.irq_lines >> (line & 31)) & 1; }
