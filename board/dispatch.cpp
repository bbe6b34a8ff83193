// Runs the main processor inside a slice: translated pages where there
// are any, single interpreted instructions elsewhere. Also the glue to the
// shared interpreter: its memory callbacks, the main processor's interrupt
// entry and the one-time set-up.
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/byte_order.h"
#include "board/cpu_guard.h"
#include "board/main_memory.h"
#include "board/runtime.h"
#include "host/process.h"

page_fn empty_page_table[PAGE_COUNT];
page_fn* active_page_table = empty_page_table;
translation_info orig_translation;
translation_info extra_translation;
std::uint8_t block_end_opcodes[65536];
std::uint8_t slice_end_opcodes[65536];
std::uint32_t pending_irqs;
std::uint32_t page_steps;
int block_start = 1;
int rc_trace = -1;

static_assert(PC_CHECKPOINT == 1u << 31);

namespace {

bool core_ready;

void read_rc_trace() {
    std::string v;
    if (rc_trace < 0) rc_trace = zkhost::get_env("RC_TRACE", v) ? 1 : 0;
}

void fill_opcode_tables() {
    for (u32 w = 0; w < 0x10000; ++w) {
        bool block = false, slice = false;
        if ((w & 0xF000) == 0x6000)
            block = true;  // Bcc, BRA, BSR
        else if ((w & 0xF0F8) == 0x50C8)
            block = true;  // DBcc
        else if ((w & 0xFF80) == 0x4E80)
            block = true;  // JSR, JMP
        else if (w == 0x4E70 || w == 0x4E74 || w == 0x4E75 || w == 0x4E76)
            block = true;
        else if (w == 0x4E72 || w == 0x4E73 || w == 0x4E77)
            block = slice = true;  // STOP, RTE, RTR
        else if ((w & 0xFFF0) == 0x4E40)
            block = true;  // TRAP #n
        else if ((w & 0xFFF8) == 0x50F8 && (w & 6) != 0)
            block = true;  // TRAPT
        else if ((w & 0xFFC0) == 0x46C0)
            block = slice = true;  // MOVE to SR
        else if (w == 0x007C || w == 0x027C || w == 0x0A7C)
            block = slice = true;
        block_end_opcodes[w] = block;
        slice_end_opcodes[w] = slice;
    }
}

// The main processor's step, in one load after the handler: the word's
// cost on the 68EC020 column, and whether it ends a block or a slice.
// Another column (a test's model) takes the tables one by one.
constexpr u32 STEP_COST = 0xFF;
constexpr u32 STEP_BLOCK_END = 0x100;
constexpr u32 STEP_SLICE_END = 0x200;
std::uint16_t step_info[65536];
const u8* step_info_column;

// A word's entry for any cost column.
inline u32 step_entry(const u8* column, u32 w) {
    return column[w] | (block_end_opcodes[w] ? STEP_BLOCK_END : 0) | (slice_end_opcodes[w] ? STEP_SLICE_END : 0);
}
void fill_step_info(const u8* column) {
    for (u32 w = 0; w < 0x10000; ++w) step_info[w] = std::uint16_t(step_entry(column, w));
    step_info_column = column;
}

}  // namespace

bool core_initialised() { return core_ready; }

void core_init_once() {
    if (core_ready) return;
    core_ready = true;
    cpu_init();
    cpu_set_model(CPU_TYPE_68000);
    cpu_save_context(&sound_context_image);
    cpu_set_model(CPU_TYPE_68EC020);
    fill_opcode_tables();
    fill_step_info(cpu_context.cycle_column);
}

void cpu_reset_all() {
    core_init_once();
    pending_irqs = 0;
    {
        SoundContextSwap sound(SoundContextSwap::After::sound_record);
        cpu_reset();
    }
    cpu_set_model(CPU_TYPE_68EC020);
    cpu_reset();
    cpu_save_context(&main_context_image);
}

translation_info* edition_translation(int edition) {
    orig_translation = {orig_page_table, orig_native_instructions, orig_interpreted_instructions};
    extra_translation = {extra_page_table, extra_native_instructions, extra_interpreted_instructions};
    if (edition == 0) return &orig_translation;
    if (edition == 1) return &extra_translation;
    return nullptr;
}

void dispatch_install_table(page_fn* table) { active_page_table = table ? table : empty_page_table; }

page_fn* board_page_table() { return active_page_table; }
void board_install_page_table(page_fn* table) { dispatch_install_table(table); }

int dispatch_has_page(u32 pc) { return active_page_table && active_page_table[page_slot(pc)] != nullptr; }

namespace {

// Instruction words, extension words and immediates come from the ROM, so
// the interpreter's word and long reads test it first. A location the ROM
// serves lies outside main RAM: the order changes no result.
// An address with bits 24-31 set is cut to 24 bits by the full routine.
inline u32 read16_rom_first(u32 a) {
    if (a <= ROM_LAST_WORD) return be16(program_rom + a);
    return mem_read16(a);
}

inline u32 read32_rom_first(u32 a) {
    if (a <= ROM_LAST_LONG) return be32(program_rom + a);
    return mem_read32(a);
}

// An instruction word is read as any other word of the main side.
inline u32 fetch_word(u32 pc) { return read16_rom_first(pc); }

// What a handler may charge beyond the table cost: a grant it leaves
// untouched means nothing, which is the common case.
constexpr i32 STEP_GRANT = 1000000;
// The plausible range of a handler's own charge; outside it the count is
// taken as not the handler's.
constexpr std::int64_t EXTRA_CYCLES_MIN = -1000;
constexpr std::int64_t EXTRA_CYCLES_MAX = 100000;

// The handler's own charge, as the step counts it: nothing once the
// processor has stopped, nor past the grant's plausible range.
inline std::int64_t extra_cycles() {
    const std::int64_t extra = STEP_GRANT - std::int64_t(cycles_left);
    return cpu_context.stop_state == 0 && extra >= EXTRA_CYCLES_MIN && extra <= EXTRA_CYCLES_MAX ? extra : 0;
}

inline void enter_word(u32 pc, u32 word) {
    cpu_context.prev_pc = pc;
    cpu_context.pc = pc + 2;
    cpu_context.opcode = word;
    opcode_dispatch[word]();
}

// Adds a word's cost, with the entry e of its step and what its handler
// charged, to main_cycles, and hands out the grant again where it was used.
inline void charge_word(u32 e) {
    std::int64_t cost = e & STEP_COST;
    if (cycles_left != STEP_GRANT) {
        cost += extra_cycles();
        cycles_left = STEP_GRANT;
    }
    main_cycles += cost;
}

// Runs one word through its handler and accounts its cycles. Returns
// whether the word ends a block.
inline bool step_word(u32 pc, u32 word) {
    cycles_left = STEP_GRANT;
    enter_word(pc, word);
    const u32 e = __builtin_expect(cpu_context.cycle_column == step_info_column, 1)
                      ? step_info[word]
                      : step_entry(cpu_context.cycle_column, word);
    charge_word(e);
    // Every slice end is also a block end.
    if (__builtin_expect(!(e & STEP_BLOCK_END), 1)) return false;
    if (e & STEP_SLICE_END) main_cycle_budget = 0;
    return true;
}

__attribute__((noinline)) void note_unknown(u32 pc) {
    if (coverage_map) coverage_map[(pc & 0xFFFFFF) >> 1] = 1;
    if (unknown_entry_log) std::fprintf(stderr, "[unknown entry] %06x\n", pc & 0xFFFFFF);
    if (rc_trace == 1) trace_pc(pc);
}

inline u32 step(u32 pc, int unknown) {
    u32 word = fetch_word(pc);
    if (__builtin_expect(rc_trace < 0, 0)) read_rc_trace();
    if (unknown && __builtin_expect(coverage_map || unknown_entry_log || rc_trace == 1, 0)) note_unknown(pc);
    const bool end = step_word(pc, word);
    return cpu_context.pc | u32(end) << 31;
}

// Whether interpreted steps may run in the dispatcher's own loop: no
// diagnostic wants to see them.
inline bool plain_steps() {
    if (__builtin_expect(rc_trace < 0, 0)) read_rc_trace();
    return !coverage_map && !unknown_entry_log && rc_trace != 1;
}

// Whether the installed table has any page function, as of the latest
// look at it: a table without one needs no page test between steps.
const page_fn* scanned_table;
bool scanned_has_pages;

// In blocks that the compiler can test whole: a translated table stops at
// its first, a table of no translation costs little once a frame.
bool any_page(const page_fn* table) {
    if (table == empty_page_table) return false;
    constexpr int block = 64;
    static_assert(PAGE_COUNT % block == 0);
    for (int i = 0; i < PAGE_COUNT; i += block) {
        std::uintptr_t any = 0;
        for (int k = 0; k < block; ++k) any |= reinterpret_cast<std::uintptr_t>(table[i + k]);
        if (any) return true;
    }
    return false;
}

void scan_table(const page_fn* table) {
    scanned_table = table;
    scanned_has_pages = any_page(table);
}

// The most instructions one page call runs in a straight line: its page's
// every word, one after the other. Within that many steps of the runaway
// bound, a call might pass it unseen, so the dispatcher steps instead.
constexpr u32 PAGE_CALL_STEPS = PAGE_SIZE / 2;

// Whether a page function may run with `straight` steps counted.
inline bool page_call_allowed(u32 straight) { return RUNAWAY_STEPS - straight > PAGE_CALL_STEPS; }

// The straight count after a result: reset by a checkpoint, else on by the
// steps that made it (a page function's own count, or one).
inline u32 count_result(u32 straight, u32 r, u32 steps) {
    if (r & PC_CHECKPOINT) return 0;
    return steps & PAGE_STEPS_RESTARTED ? steps & ~PAGE_STEPS_RESTARTED : straight + steps;
}

// Interpreted steps from pc, each as dispatch_step(pc, 1) takes it, for as
// long as nothing but the next step could follow in the dispatcher: no page
// function at the new pc (or none that may run so near the runaway bound),
// no STOP, no checkpoint with the budget spent. Returns the last step's
// result, the runaway count applied. Without any page function in the
// table, the page test is left out.
template <bool pages>
u32 run_plain_steps(u32 pc, u32& straight) {
    // No instruction installs a table.
    page_fn* const table = active_page_table;
    // Steps before the runaway checkpoint; straight is below the count.
    u32 left = RUNAWAY_STEPS - straight;
    // A handler that charges nothing leaves the grant for the next one.
    cycles_left = STEP_GRANT;
    u32 r;
    for (;;) {
        const u32 word = fetch_word(pc);
        enter_word(pc, word);
        const u32 e = step_info[word];
        charge_word(e);
        r = cpu_context.pc;
        if (e & STEP_BLOCK_END) {
            if (e & STEP_SLICE_END) main_cycle_budget = 0;
            r |= PC_CHECKPOINT;
            left = RUNAWAY_STEPS;
            if (main_cycles >= main_cycle_budget) break;
        } else if (__builtin_expect(r & PC_CHECKPOINT, 0)) {
            // The context's pc may carry bit 31: a checkpoint like any other.
            left = RUNAWAY_STEPS;
            if (main_cycles >= main_cycle_budget) break;
        } else if (__builtin_expect(--left == 0, 0)) {
            left = RUNAWAY_STEPS;
            r |= PC_CHECKPOINT;
            if (main_cycles >= main_cycle_budget) break;
        }
        if (__builtin_expect(cpu_context.stop_state != 0, 0)) break;
        pc = r & PC_MASK;
        if constexpr (pages) {
            if (table[pc >> PAGE_SHIFT] && left > PAGE_CALL_STEPS) break;
        }
    }
    straight = RUNAWAY_STEPS - left;
    return r;
}

}  // namespace

u32 fetch_instruction_word(u32 pc) { return fetch_word(pc); }
void interp_step(u32 pc, u32 word) { step_word(pc, word & 0xFFFF); }
u32 dispatch_step(u32 pc, int unknown) { return step(pc, unknown); }

void dispatch_run() {
    // Entries may have changed since the last frame, not during one.
    scan_table(active_page_table);
    // The interpreter reports bus and address errors by a long jump to this
    // point, with the context already at the exception's handler.
    setjmp(bus_error_jmp);
    u32 pc = cpu_context.pc & PC_MASK;
    u32 straight = 0;
    // Only a slice end ends the frame.
    if (frame_done) {
        cpu_context.pc = pc;
        return;
    }
    for (;;) {
        if (cpu_context.stop_state) {
            cpu_context.pc = pc;
            if (main_cycles < main_cycle_budget) main_cycles = main_cycle_budget;
            sched_slice_end();
            pc = cpu_context.pc & PC_MASK;
            if (frame_done) {
                cpu_context.pc = pc;
                return;
            }
            continue;
        }
        page_fn* const table = active_page_table;
        const page_fn f = page_call_allowed(straight) ? table[pc >> PAGE_SHIFT] : nullptr;
        u32 r;
        if (!f && cpu_context.cycle_column == step_info_column && plain_steps()) {
            if (__builtin_expect(table != scanned_table, 0)) scan_table(table);
            r = scanned_has_pages ? run_plain_steps<true>(pc, straight) : run_plain_steps<false>(pc, straight);
        } else {
            // Real code reaches a control transfer long before the bound; a
            // runaway one (blank ROM, exceptions in a loop) must still end
            // its frame, at the same step translated or interpreted.
            if (f) {
                page_steps = 1;
                r = f(pc);
            } else {
                r = step(pc, table[pc >> PAGE_SHIFT] ? 0 : 1);
            }
            straight = count_result(straight, r, f ? page_steps : 1);
            if (straight >= RUNAWAY_STEPS) {
                straight = 0;
                r |= PC_CHECKPOINT;
            }
        }
        pc = r & PC_MASK;
        if ((r & PC_CHECKPOINT) && main_cycles >= main_cycle_budget) {
            cpu_context.pc = pc;
            sched_slice_end();
            pc = cpu_context.pc & PC_MASK;
            if (frame_done) {
                cpu_context.pc = pc;
                return;
            }
        }
    }
}

void main_irq_raise(int level) {
    if (level >= 1 && level <= 7) pending_irqs |= 1u << level;
}

void main_irq_take() {
    cpu_record& c = cpu_context;
    u32 p = pending_irqs & 0xFE;
    if (!p) return;
    int n = 31 - __builtin_clz(p);
    if (n <= int(c.int_mask >> 8)) return;  // level 7 is masked too
    c.stop_state &= ~1u;
    if (c.stop_state) {  // halted: nothing wakes it
        block_start = 1;
        return;
    }
    pending_irqs &= ~(1u << n);
    u32 vector = 24 + u32(n);

    u32 sr = assemble_sr();
    bool master = c.master != 0;
    c.stack_ptrs[stack_slot(c.supervisor, c.master)] = c.cpu_regs[15];
    c.supervisor = 4;
    c.trace1 = c.trace0 = 0;
    c.cpu_regs[15] = c.stack_ptrs[stack_slot(c.supervisor, c.master)];
    c.int_mask = u32(n) << 8;

    u32 target = cpu_read32((c.vbr + 4 * vector) & c.address_mask);
    if (target == 0) target = cpu_read32((c.vbr + 60) & c.address_mask);

    u32 pc = c.pc;
    u32& sp = c.cpu_regs[15];
    sp -= 2;
    cpu_write16(sp & c.address_mask, vector * 4);
    sp -= 4;
    cpu_write32(sp & c.address_mask, pc);
    sp -= 2;
    cpu_write16(sp & c.address_mask, sr);
    if (master && (c.cpu_model & CPU_GROUP_020)) {
        // The frame goes on the master stack; a throwaway copy on the
        // interrupt stack, which the handler runs on.
        c.stack_ptrs[stack_slot(c.supervisor, c.master)] = sp;
        c.master = 0;
        sp = c.stack_ptrs[stack_slot(c.supervisor, c.master)];
        sp -= 2;
        cpu_write16(sp & c.address_mask, 0x1000 | vector * 4);
        sp -= 4;
        cpu_write32(sp & c.address_mask, pc);
        sp -= 2;
        cpu_write16(sp & c.address_mask, sr | 0x2000);
    }
    c.pc = target;
    main_cycles += c.exception_cycles[vector];
    block_start = 1;
}

// ---- Interpreter callbacks ---------------------------------------------------

u32 cpu_read8(u32 a) {
    if (sound_context_active) return snd_read8(a);
    return mem_read8(a);
}

u32 cpu_read16(u32 a) {
    if (sound_context_active) return snd_read16(a);
    return read16_rom_first(a);
}

u32 cpu_read32(u32 a) {
    if (sound_context_active) return snd_read32(a);
    return read32_rom_first(a);
}

void cpu_write8(u32 a, u32 v) {
    if (sound_context_active) return snd_write8(a, v);
    mem_write8(a, v);
}

void cpu_write16(u32 a, u32 v) {
    if (sound_context_active) return snd_write16(a, v);
    mem_write16(a, v);
}

void cpu_write32(u32 a, u32 v) {
    if (sound_context_active) return snd_write32(a, v);
    mem_write32(a, v);
}

int cpu_int_ack(int level) {
    if (sound_context_active) return snd_iack_vector(level);
    if (level >= 0 && level < 32) pending_irqs &= ~(1u << level);
    return -1;
}

u32 cpu_read8_dasm(u32 a) { return cpu_read8(a); }
u32 cpu_read16_dasm(u32 a) { return cpu_read16(a); }
u32 cpu_read32_dasm(u32 a) { return cpu_read32(a); }
