// Run loop, interrupts, exception frames, reset.
#include <cstring>

#include "cpu/core.h"

using namespace m68k;

namespace {

constexpr std::array<u8, 256> make_exception_row(int row) {
    std::array<u8, 256> r{};
    for (int v = 0; v < 256; ++v) {
        int c = 4;
        if (row == 0) {
            if (v == 0)
                c = 40;
            else if (v == 2 || v == 3)
                c = 50;
            else if (v == 4)
                c = 34;
            else if (v == 5)
                c = 38;
            else if (v == 6)
                c = 40;
            else if (v == 7 || v == 8 || v == 9 || v == 10 || v == 11)
                c = 34;
            else if (v == 15)
                c = 44;
            else if (v >= 24 && v <= 31)
                c = 44;
            else if (v >= 32 && v <= 47)
                c = 34;
        } else if (row == 1) {
            if (v == 0)
                c = 40;
            else if (v == 2 || v == 3)
                c = 126;
            else if (v == 4)
                c = 38;
            else if (v == 5 || v == 6)
                c = 44;
            else if (v == 7)
                c = 34;
            else if (v == 8 || v == 9)
                c = 38;
            else if (v == 15)
                c = 44;
            else if (v >= 24 && v <= 31)
                c = 46;
            else if (v >= 32 && v <= 47)
                c = 38;
        } else {
            if (v == 2 || v == 3)
                c = 50;
            else if (v == 4)
                c = 20;
            else if (v == 5)
                c = 38;
            else if (v == 6)
                c = 40;
            else if (v == 7)
                c = 20;
            else if (v == 8)
                c = 34;
            else if (v == 9)
                c = 25;
            else if (v == 10 || v == 11)
                c = 20;
            else if (v == 15)
                c = 30;
            else if (v >= 24 && v <= 31)
                c = 30;
            else if (v >= 32 && v <= 47)
                c = 20;
        }
        r[v] = static_cast<u8>(c);
    }
    return r;
}

struct exception_rows {
    u8 rows[5][256];
    constexpr exception_rows() : rows{} {
        for (int k = 0; k < 5; ++k) {
            auto r = make_exception_row(k < 2 ? k : 2);
            for (int v = 0; v < 256; ++v) rows[k][v] = r[v];
        }
    }
};
constexpr exception_rows exception_data{};

// Registers an instruction word may change. The run loop keeps their old
// values as an undo record instead of copying all sixteen registers into
// saved_regs before every instruction, and settles saved_regs from it only
// where it is looked at: on a bus error and when the run ends. An entry
// names two registers, one per byte so that the run loop needs no masks, or,
// with bit 15, asks for the whole copy. Words outside the families listed
// here take the whole copy. An unused slot names A7, so every stack access
// of these families is kept; A7 moved otherwise (an exception, a new status
// register) is kept by keep_stack_pointer as it happens.
constexpr u32 WRITES_ALL = 0x8000;
constexpr u16 NO_REG = 15;
// Undo entry while no instruction has changed anything yet (its fetch).
constexpr u32 NOTHING_WRITTEN = 0x4000;
// Set in the running entry once keep_stack_pointer has kept A7.
constexpr u32 SP_KEPT = 0x2000;

// The register a six-bit mode/register field may change: Dn or An named
// directly, An of (An)+ and -(An).
constexpr u16 ea_reg(u32 mode, u32 reg) {
    if (mode == 0) return static_cast<u16>(reg);
    if (mode == 1 || mode == 3 || mode == 4) return static_cast<u16>(8 + reg);
    return NO_REG;
}

constexpr u16 written_regs(u32 w) {
    const u32 lo = w & 7, hi = (w >> 9) & 7, mode = (w >> 3) & 7, line = w >> 12;
    const u16 src = ea_reg(mode, lo);
    auto two = [](u16 a, u16 b) { return static_cast<u16>(a | b << 8); };
    switch (line) {
    case 0x0:
        if ((w & 0xF100) == 0x0100) return two(src, static_cast<u16>(hi));  // bit ops on Dn, MOVEP
        if ((w & 0xFF00) == 0x0800) return two(src, NO_REG);                // bit ops on #n
        if ((w & 0xF100) == 0x0000 && (w & 0xC0) != 0xC0 && (w & 0x0E00) != 0x0E00 && (w & 0x3F) != 0x3C)
            return two(src, NO_REG);  // ORI ANDI SUBI ADDI EORI CMPI
        return WRITES_ALL;
    case 0x1:
    case 0x2:
    case 0x3: return two(src, ea_reg((w >> 6) & 7, hi));  // MOVE, MOVEA
    case 0x4:
        if ((w & 0xF100) == 0x4100) return two(src, static_cast<u16>(8 + hi));  // LEA, CHK, EXTB
        if ((w & 0xF900) == 0x4000 && (w & 0xFFC0) != 0x46C0)
            return two(src, NO_REG);  // NEGX CLR NEG NOT, SR/CCR moves
        if ((w & 0xFF00) == 0x4A00 || (w & 0xFF80) == 0x4800) return two(src, NO_REG);  // TST TAS NBCD SWAP PEA LINK.L
        if ((w & 0xFEB8) == 0x4880) return two(static_cast<u16>(lo), NO_REG);           // EXT
        if ((w & 0xFFF0) == 0x4E40) return two(NO_REG, NO_REG);                         // TRAP
        if ((w & 0xFFF0) == 0x4E50 || (w & 0xFFF0) == 0x4E60)
            return two(static_cast<u16>(8 + lo), NO_REG);                             // LINK UNLK, MOVE USP
        if (w == 0x4E71 || (w >= 0x4E74 && w <= 0x4E77)) return two(NO_REG, NO_REG);  // NOP RTD RTS TRAPV RTR
        if ((w & 0xFF80) == 0x4E80) return two(src, NO_REG);                          // JSR JMP
        return WRITES_ALL;
    case 0x5:
        if ((w & 0xF0F8) == 0x50C8) return two(static_cast<u16>(lo), NO_REG);  // DBcc
        return two(src, NO_REG);                                               // ADDQ SUBQ Scc TRAPcc
    case 0x6: return two(NO_REG, NO_REG);
    case 0x7: return two(static_cast<u16>(hi), NO_REG);
    case 0x8:
    case 0x9:
    case 0xB:
    case 0xC:
    case 0xD: {
        const u32 opmode = (w >> 6) & 7;
        u16 dest = static_cast<u16>(hi);
        if ((line == 0x9 || line == 0xB || line == 0xD) && (opmode == 3 || opmode == 7))
            dest = static_cast<u16>(8 + hi);  // ADDA SUBA CMPA
        else if (opmode >= 4 && opmode <= 6 && mode == 1 && (w & 0xF1F8) != 0xC188)
            dest = static_cast<u16>(8 + hi);  // -(Ay),-(Ax) and (Ay)+,(Ax)+ forms, EXG An,An
        return two(src, dest);
    }
    case 0xE:
        if ((w & 0xC0) != 0xC0) return two(static_cast<u16>(lo), NO_REG);  // shifts of Dn
        if ((w & 0x0800) == 0) return two(src, NO_REG);                    // shifts in memory
        return WRITES_ALL;
    default: return WRITES_ALL;
    }
}

// The table the run loop reads: a word that takes the whole copy takes it in
// a handler of its own (run_dispatch), so that the loop has no branch for
// it; its entry names A7 twice, which the loop keeps to no purpose.
struct written_table {
    u16 entry[65536];
    constexpr written_table() : entry{} {
        for (u32 w = 0; w < 65536; ++w) {
            const u16 e = written_regs(w);
            entry[w] = e & WRITES_ALL ? static_cast<u16>(NO_REG | NO_REG << 8) : e;
        }
    }
    // Each byte of an entry is a register number.
    constexpr bool bytes_are_registers() const {
        for (u16 e : entry)
            if ((e & 0xFF) > 15 || (e >> 8) > 15) return false;
        return true;
    }
};
constexpr written_table register_writes{};
static_assert(register_writes.bytes_are_registers());

// The running instruction's undo record. `active` only inside cpu_run's
// loop; a nested run (from a bus callback) keeps and restores the outer one.
// The two old values share a word, so the run loop keeps them with one
// store: the loop is bound by its stores more than by what it computes.
struct undo_record {
    u32 active;
    u32 entry;
    u64 old_ab;  // low half the entry's low register, high half its other one
    u32 old_sp;
};
undo_record undo;

// saved_regs as the running instruction found the registers.
void settle_saved_regs() {
    cpu_record& c = cpu_context;
    const u32 e = undo.entry;
    if (e & WRITES_ALL) return;  // copied whole before it ran
    std::memcpy(c.saved_regs, c.cpu_regs, sizeof(c.cpu_regs));
    if (e & NOTHING_WRITTEN) return;
    if (e & SP_KEPT) c.saved_regs[15] = undo.old_sp;
    c.saved_regs[(e >> 8) & 15] = u32(undo.old_ab >> 32);
    c.saved_regs[e & 15] = u32(undo.old_ab);
}

// Enter supervisor state and switch to the interrupt or master stack.
// Returns the status register as it was.
u32 begin_exception() {
    cpu_record& c = cpu_context;
    keep_stack_pointer();
    u32 old_sr = assemble_sr();
    u32 old_slot = stack_slot(c.supervisor, c.master);
    c.supervisor = 4;
    c.trace1 = 0;
    c.trace0 = 0;
    c.stack_ptrs[old_slot] = c.cpu_regs[15];
    c.cpu_regs[15] = c.stack_ptrs[c.master ? MSP_SLOT : ISP_SLOT];
    return old_sr;
}

// Interrupt entry for level `level` with acknowledge answer `ack`.
void take_interrupt(int level, int ack, bool nmi) {
    cpu_record& c = cpu_context;
    u32 vector;
    if (ack == -1)
        vector = 24 + level;
    else if (ack == -2)
        vector = 24;
    else if (ack >= 0 && ack <= 255)
        vector = static_cast<u32>(ack);
    else
        return;

    u32 old_sr = begin_exception();
    c.int_mask = nmi ? 0x700 : static_cast<u32>(level) << 8;
    u32 new_pc = rd32(c.vbr + 4 * vector);
    if (new_pc == 0) new_pc = rd32(c.vbr + 60);
    if (is_68000()) {
        push32(c.pc);
        push16(old_sr);
    } else {
        push16(vector * 4);
        push32(c.pc);
        push16(old_sr);
    }
    if (c.master && model_in(CPU_GROUP_020)) {
        c.stack_ptrs[MSP_SLOT] = c.cpu_regs[15];
        c.master = 0;
        c.cpu_regs[15] = c.stack_ptrs[ISP_SLOT];
        push16(0x1000 | (vector * 4));
        push32(c.pc);
        push16(old_sr | 0x2000);
    }
    c.pc = new_pc;
    cycles_left -= c.exception_cycles[vector];
}

// The interrupt test shared by cpu_run and check_interrupts. Returns false
// when the processor is halted (the caller then gives up its budget).
bool interrupt_check() {
    cpu_record& c = cpu_context;
    if (c.nmi_pending) {
        c.nmi_pending = 0;
        c.stop_state &= ~1u;
        if (c.stop_state) return false;
        take_interrupt(7, cpu_int_ack(7), true);
    } else if (c.int_level > c.int_mask) {
        c.stop_state &= ~1u;
        if (c.stop_state) return false;
        int level = static_cast<int>(c.int_level >> 8);
        take_interrupt(level, cpu_int_ack(level), false);
    }
    return true;
}

}  // namespace

void m68k::keep_stack_pointer() {
    if (undo.active && !(undo.entry & (WRITES_ALL | SP_KEPT))) {
        undo.entry |= SP_KEPT;
        undo.old_sp = cpu_context.cpu_regs[15];
    }
}

cpu_handler m68k::run_dispatch[65536];

namespace {

// Run-loop handler of the words that may change any register: the whole
// copy first, then the word's own handler.
void copy_registers_then_run() {
    cpu_record& c = cpu_context;
    std::memcpy(c.saved_regs, c.cpu_regs, sizeof(c.cpu_regs));
    undo.entry = WRITES_ALL;
    opcode_dispatch[c.opcode]();
}

}  // namespace

void m68k::build_run_dispatch() {
    for (u32 w = 0; w < 65536; ++w)
        run_dispatch[w] = written_regs(w) & WRITES_ALL ? copy_registers_then_run : opcode_dispatch[w];
}

// Constant-initialised, so it is valid before any static constructor runs.
const u8 (&exception_cycle_table)[5][256] = exception_data.rows;

void check_interrupts() { interrupt_check(); }

int cpu_run(int n) {
    cpu_record& c = cpu_context;
    if (c.reset_cycles) {
        int r = static_cast<int>(c.reset_cycles);
        c.reset_cycles = 0;
        n -= r;
        if (n <= 0) return r;
    }
    cycles_left = cycles_granted = n;
    if (!interrupt_check()) {
        cycles_left = 0;
        return n;
    }
    if (c.stop_state) {
        cycles_left = 0;
        return cycles_granted;
    }
    const undo_record outer = undo;
    undo.active = 1;
    setjmp(bus_error_jmp);
    do {
        const u32 pc = c.pc;
        c.prev_pc = pc;
        c.pc = pc + 2;
        undo.entry = NOTHING_WRITTEN;
        const u32 word = cpu_read16(pc & c.address_mask);
        c.opcode = word;
        const u32 e = register_writes.entry[word];
        undo.old_ab = u64(c.cpu_regs[e & 0xFF]) | u64(c.cpu_regs[e >> 8]) << 32;
        undo.entry = e;
        run_dispatch[word]();
        cycles_left -= c.cycle_column[c.opcode];
    } while (cycles_left > 0);
    settle_saved_regs();
    undo = outer;
    c.prev_pc = c.pc;
    return cycles_granted - cycles_left;
}

int cpu_cycles_run() { return cycles_granted - cycles_left; }
int cpu_cycles_left() { return cycles_left; }

void cpu_adjust_slice(int n) {
    cycles_granted += n;
    cycles_left += n;
}

int cpu_end_slice() {
    int left = cycles_left;
    cycles_granted -= left;
    cycles_left = 0;
    return left;
}

void enter_exception(int v, int frame) {
    cpu_record& c = cpu_context;
    u32 vector = static_cast<u32>(v);
    u32 stacked_pc = frame == EXC_PREV_PC ? c.prev_pc : c.pc;
    u32 old_sr = begin_exception();
    if (is_68000()) {
        push32(stacked_pc);
        push16(old_sr);
    } else if (frame == EXC_FORMAT2) {
        push32(c.prev_pc);
        push16(0x2000 | (vector * 4));
        push32(c.pc);
        push16(old_sr);
    } else {
        push16(vector * 4);
        push32(stacked_pc);
        push16(old_sr);
    }
    c.pc = rd32(c.vbr + 4 * vector);
    cycles_left += own_cycles() - c.exception_cycles[vector];
}

void raise_illegal_instruction() { enter_exception(4, EXC_PREV_PC); }
void raise_privilege_violation() { enter_exception(8, EXC_PREV_PC); }
void raise_trap(int vector) { enter_exception(vector, model_in(CPU_GROUP_000) ? EXC_NEXT_PC : EXC_FORMAT2); }

void op_illegal() { raise_illegal_instruction(); }

void cpu_reset() {
    cpu_record& c = cpu_context;
    c.instr_mode = 0;
    c.run_mode = 2;
    c.pmmu_enabled = 0;
    c.stop_state = 0;
    cycles_left = 0;
    keep_stack_pointer();
    c.stack_ptrs[stack_slot(c.supervisor, c.master)] = c.cpu_regs[15];
    c.trace1 = c.trace0 = 0;
    c.supervisor = 4;
    c.master = 0;
    c.int_mask = 0x700;
    c.int_level = 0;
    c.irq_lines = 0;
    c.vbr = 0;
    c.cpu_regs[15] = cpu_read32(0);
    c.pc = cpu_read32(4 & c.address_mask);
    c.run_mode = 0;
    c.reset_cycles = c.exception_cycles[0];
}

void cpu_halt() { cpu_context.stop_state |= 2; }

void cpu_bus_error() {
    cpu_record& c = cpu_context;
    if (c.run_mode == 1) {
        cpu_read8(0x00FFFF01);
        c.stop_state = 2;
        return;
    }
    c.run_mode = 1;
    cycles_left += own_cycles() - c.exception_cycles[2];
    if (undo.active) settle_saved_regs();
    std::memcpy(c.cpu_regs, c.saved_regs, sizeof(c.cpu_regs));
    u32 old_sr = begin_exception();
    u32& sp = c.cpu_regs[15];
    sp -= 34;
    wr16(sp, 0);
    sp -= 4;
    wr16(sp, 0);
    sp -= 4;
    wr16(sp, 0);
    sp -= 6;
    wr32(sp, 0);
    sp -= 2;
    wr16(sp, 0);
    sp -= 2;
    wr16(sp, 0x8008);
    sp -= 4;
    wr32(sp, c.prev_pc);
    sp -= 2;
    wr16(sp, old_sr);
    c.pc = rd32(c.vbr + 8);
    c.run_mode = 2;
    std::longjmp(bus_error_jmp, 1);
}
