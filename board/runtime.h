// Board runtime internals shared by the dispatcher, the frame runner, the
// bus and the diagnostics; translated code sees only board/page_runtime.h.
// Not for the adapter: it goes through board.h.
#pragma once

#include <cstdint>

#include "board/memory.h"
#include "board/page_runtime.h"
#include "board/sound/sound.h"
#include "cpu/cpu.h"

// ---- Frame runner and slice scheduler -------------------------------------
constexpr std::int64_t IRQ3_CYCLE = 10000;
constexpr std::int64_t SOUND_SYNC_STEP = 4096;
constexpr std::int32_t WATCHDOG_FRAMES = 180;

extern int frame_done;
extern int irq3_raised;
extern std::int64_t next_sound_sync;
extern std::int64_t frame_count;
extern std::int32_t watchdog_frames;

void sched_slice_end();
void sched_end_slice_now();
void watchdog_reset();
std::uint32_t* board_picture();

// ---- Dispatcher and processor glue ----------------------------------------
struct translation_info {
    page_fn* table;
    std::uint32_t native_instructions;
    std::uint32_t interpreted_instructions;
};
extern translation_info orig_translation;
extern translation_info extra_translation;
translation_info* edition_translation(int edition);

extern page_fn* active_page_table;  // never null: empty_page_table until a load
extern page_fn empty_page_table[PAGE_COUNT];
extern std::uint8_t block_end_opcodes[65536];
extern std::uint8_t slice_end_opcodes[65536];
extern std::uint32_t pending_irqs;
extern int block_start;
extern int rc_trace;

void core_init_once();
bool core_initialised();
void cpu_reset_all();
void dispatch_run();
// Instructions in a straight line (none ending a block, no result with
// PC_CHECKPOINT) after which the budget is tested anyway; translated code
// counts its instructions too (page_steps), so both end a slice there.
constexpr std::uint32_t RUNAWAY_STEPS = 0x10000;
// One step as the dispatcher takes it away from the runaway bound: the
// page function `table` has for pc, else the interpreter.
inline std::uint32_t dispatch_page(page_fn* table, std::uint32_t pc) {
    page_fn f = table[pc >> PAGE_SHIFT];
    return f ? f(pc) : dispatch_step(pc, 1);
}
void interp_step(std::uint32_t pc, std::uint32_t word);
void main_irq_raise(int level);
void main_irq_take();
void dispatch_install_table(page_fn* table);
int dispatch_has_page(std::uint32_t pc);
// Fetches an instruction word as the interpreter step does.
std::uint32_t fetch_instruction_word(std::uint32_t pc);

// ---- Main bus (the six accessors are in board/page_runtime.h) --------------
std::uint32_t bus_read_aligned32(std::uint32_t address);
void bus_write_masked32(std::uint32_t address, std::uint32_t value, std::uint32_t mask);

void board_clear_memories();
// Runs the sound side up to `cycles` main cycles, keeping the main
// processor's cycle counters and bus-error recovery point intact.
void sound_sync_to(std::int64_t cycles);

// ---- Diagnostics ------------------------------------------------------------
extern std::uint8_t* coverage_map;
extern int unknown_entry_log;
void trace_pc(std::uint32_t pc);
void trace_frame_end();  // makes the frame's trace lines visible
void run_interpreted();
int format_registers(char* buffer, int size);
void coverage_load(const char* path);
void coverage_save();
