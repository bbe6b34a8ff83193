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

// Enter supervisor state and switch to the interrupt or master stack.
// Returns the status register as it was.
u32 begin_exception() {
    cpu_record& c = cpu_context;
    u32 old_sr = assemble_sr();
    u32 old_slot = stack_slot(c.supervisor, c.master);
    c.supervisor = 4;
    c.trace1 = 0;
    c.trace0 = 0;
    c.stack_ptrs[old_slot] = c.cpu_regs[15];
    c.cpu_regs[15] = c.stack_ptrs[c.master ? 6 : 4];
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
        c.stack_ptrs[6] = c.cpu_regs[15];
        c.master = 0;
        c.cpu_regs[15] = c.stack_ptrs[4];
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
    setjmp(bus_error_jmp);
    do {
        c.prev_pc = c.pc;
        std::memcpy(c.saved_regs, c.cpu_regs, sizeof(c.cpu_regs));
        u32 a = c.pc & c.address_mask;
        c.pc += 2;
        c.opcode = cpu_read16(a);
        opcode_dispatch[c.opcode]();
        cycles_left -= c.cycle_column[c.opcode];
    } while (cycles_left > 0);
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
