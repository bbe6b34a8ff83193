// 68000-family interpreter: the one public header.
//
// The interpreter is plain functions over one static live record,
// `cpu_context`. Memory and interrupt acknowledge go out through the
// callbacks declared at the end, which the embedding program defines.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdint>

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;
using i8 = std::int8_t;
using i16 = std::int16_t;
using i32 = std::int32_t;
using i64 = std::int64_t;

using cpu_handler = void (*)();
using cpu_hook = int (*)(int);

// One 80-bit register slot of the floating-point unit (16 bytes in the record).
struct cpu_fp_slot {
    u64 significand;
    u16 sign_exp;
    u16 pad[3];
};

// The processor record. Field order and sizes are those of the context
// image that cpu_save_context and cpu_load_context copy whole: do not
// reorder.
struct cpu_record {
    u32 cpu_model;
    u32 cpu_regs[16];    // D0-D7, A0-A7; A7 is the active stack pointer
    u32 saved_regs[16];  // registers as cpu_run's latest instruction found them
    u32 prev_pc;
    u32 pc;
    u32 stack_ptrs[7];  // USP_SLOT, ISP_SLOT, MSP_SLOT
    u32 vbr;
    u32 sfc, dfc;
    u32 cacr, caar;
    u32 opcode;
    cpu_fp_slot fp_regs[8];
    u32 fpiar, fpsr, fpcr;
    u32 trace1;      // 0x8000 or 0
    u32 trace0;      // 0x4000 or 0
    u32 supervisor;  // 4 or 0
    u32 master;      // 2 or 0
    u32 flag_x;      // bit 8
    u32 flag_n;      // bit 7
    u32 flag_not_z;  // Z when the whole word is 0
    u32 flag_v;      // bit 7
    u32 flag_c;      // bit 8
    u32 int_mask;    // level << 8
    u32 int_level;   // level << 8
    u32 stop_state;  // bit 0 stopped, bit 1 halted
    u32 prefetch_addr, prefetch_data;
    u32 address_mask;
    u32 sr_mask;
    u32 instr_mode;
    u32 run_mode;
    u32 has_pmmu;
    u32 pmmu_enabled;
    u32 fpu_just_reset;
    u32 reset_cycles;
    i32 bcc8_untaken_adj;
    i32 bcc16_untaken_adj;
    i32 dbcc_loop_adj;
    i32 dbcc_expired_adj;
    i32 scc_true_adj;
    i32 movem_word_shift;
    i32 movem_long_shift;
    i32 shift_count_shift;
    i32 reset_instr_cycles;
    u32 irq_lines;
    u32 nmi_pending;
    u64 pmmu_crp, pmmu_srp;
    u32 pmmu_tc;
    u16 pmmu_sr;
    const u8* cycle_column;
    const u8* exception_cycles;
    cpu_hook host_hooks[11];
};

static_assert(sizeof(cpu_record) == 592, "a context image (cpu_save_context, cpu_load_context) is 592 bytes");
static_assert(offsetof(cpu_record, cpu_regs) == 4);

// The slot of stack_ptrs that holds the stack pointer A7 stands for, from
// the supervisor and master fields as the record holds them.
constexpr u32 stack_slot(u32 supervisor, u32 master) { return supervisor | (master & (supervisor >> 1)); }
constexpr u32 USP_SLOT = stack_slot(0, 0), ISP_SLOT = stack_slot(4, 0), MSP_SLOT = stack_slot(4, 2);
static_assert(offsetof(cpu_record, opcode) + 4 - offsetof(cpu_record, cpu_regs) == 188);
static_assert(offsetof(cpu_record, prefetch_data) + 4 - offsetof(cpu_record, trace1) == 56);
static_assert(offsetof(cpu_record, flag_n) == offsetof(cpu_record, flag_x) + 4 &&
              offsetof(cpu_record, flag_not_z) == offsetof(cpu_record, flag_x) + 8 &&
              offsetof(cpu_record, flag_v) == offsetof(cpu_record, flag_x) + 12 &&
              offsetof(cpu_record, flag_c) == offsetof(cpu_record, flag_x) + 16);

// The live record.
extern cpu_record cpu_context;

// Outside the record: not part of any image.
extern i32 cycles_left;
extern i32 cycles_granted;
extern bool tables_built;
extern std::jmp_buf bus_error_jmp;

// Model type numbers for cpu_set_model.
enum cpu_model_type : int {
    CPU_TYPE_INVALID = 0,
    CPU_TYPE_68000 = 1,
    CPU_TYPE_68010 = 2,
    CPU_TYPE_68EC020 = 3,
    CPU_TYPE_68020 = 4,
    CPU_TYPE_68EC030 = 5,
    CPU_TYPE_68030 = 6,
    CPU_TYPE_68EC040 = 7,
    CPU_TYPE_68LC040 = 8,
    CPU_TYPE_68040 = 9,
    CPU_TYPE_SCC68070 = 10,
};
extern const char* const cpu_model_names[11];

// Model bits of cpu_model and the group masks handlers test.
constexpr u32 CPU_68000 = 0x001, CPU_68010 = 0x004, CPU_68EC020 = 0x008, CPU_68020 = 0x010, CPU_68EC030 = 0x020,
              CPU_68030 = 0x040, CPU_68EC040 = 0x080, CPU_68LC040 = 0x100, CPU_68040 = 0x200, CPU_SCC68070 = 0x400;
constexpr u32 CPU_GROUP_000 = 0x007;      // 68000 group
constexpr u32 CPU_GROUP_020 = 0x2F8;      // 68020 group
constexpr u32 CPU_GROUP_010UP = 0x2FC;    // 68010-and-up group
constexpr u32 CPU_GROUP_020PAIR = 0x018;  // 68EC020 and 68020

// Lifecycle, model and images.
void cpu_init();
void cpu_set_model(int type);
size_t cpu_context_size();
size_t cpu_save_context(void* image);
void cpu_load_context(const void* image);

// Register access by number (see cpu_get_register for the numbering).
u32 cpu_get_register(const void* image, int number);
void cpu_set_register(int number, u32 value);

// Interrupt lines.
u32 cpu_set_irq(int level);
void cpu_set_irq_line(int line, int state);
int cpu_irq_line(int line);

// Host hook slots (kept for embedders; the interpreter itself never calls
// them). Each setter stores its function, or the slot's default when given none.
void cpu_set_hook(int slot, cpu_hook fn);
void cpu_set_hook_0(cpu_hook fn);
void cpu_set_hook_1(cpu_hook fn);
void cpu_set_hook_2(cpu_hook fn);
void cpu_set_hook_3(cpu_hook fn);
void cpu_set_hook_4(cpu_hook fn);
void cpu_set_hook_5(cpu_hook fn);
void cpu_set_hook_6(cpu_hook fn);
void cpu_set_hook_7(cpu_hook fn);
void cpu_set_hook_8(cpu_hook fn);
void cpu_set_hook_9(cpu_hook fn);
void cpu_set_hook_10(cpu_hook fn);
int cpu_default_hook_0(int);  // sets int_level to 0, returns -1 (autovector)
int cpu_default_hook_1(int);  // 1-4 and 8-10 do nothing
int cpu_default_hook_2(int);
int cpu_default_hook_3(int);
int cpu_default_hook_4(int);
int cpu_default_hook_5(int);  // returns 1
int cpu_default_hook_6(int);  // returns 0
int cpu_default_hook_7(int);  // returns 0
int cpu_default_hook_8(int);
int cpu_default_hook_9(int);
int cpu_default_hook_10(int);

// Run loop.
int cpu_run(int cycles);
int cpu_cycles_run();
int cpu_cycles_left();
void cpu_adjust_slice(int n);
int cpu_end_slice();
void cpu_reset();
void cpu_halt();
void cpu_bus_error();

// Status register.
u32 assemble_sr();
void write_sr(u32 value);
void write_ccr(u32 value);
void check_interrupts();

// Exceptions raised by handlers.
// Which frame an instruction exception stacks (the 68000 model always gets
// the short frame): the offending instruction's address, the next
// instruction's, or a format 2 frame with both.
enum cpu_exception_frame : int { EXC_PREV_PC = 0, EXC_NEXT_PC = 1, EXC_FORMAT2 = 2 };
void enter_exception(int vector, int frame);
void raise_illegal_instruction();
void raise_privilege_violation();
void raise_trap(int vector);

// Tables.
struct opcode_handler_entry {
    cpu_handler handler;
    u32 mask;
    u32 match;
    u8 cycles[5];  // columns 68000, 68010, 68020, 68030, 68040
};
// 1,967 entries grouped by mask, then one all-zero entry.
extern const opcode_handler_entry* opcode_handler_table;
extern int opcode_handler_count;
void cpu_build_tables();
extern cpu_handler opcode_dispatch[65536];
extern u8 opcode_cycles[5][65536];
extern const u8 (&exception_cycle_table)[5][256];
extern const u8 index_ea_cycles[64];

// Handlers named as whole areas, so tests and embedders can recognise them.
void op_illegal();
void op_line_a();
void op_line_f();
void op_fpu_general();
void op_fpu_save_restore();
void op_pmmu();
void op_pflush_040();

// Paged memory-management unit entry, reached by op_pmmu on models that have one.
void pmmu_instruction();

// ---------------------------------------------------------------------------
// Callbacks the embedding program defines. Addresses arrive already ANDed
// with address_mask; none reports failure; each may run another processor
// (saving and restoring the live record) before returning.
u32 cpu_read8(u32 address);
u32 cpu_read16(u32 address);
u32 cpu_read32(u32 address);
void cpu_write8(u32 address, u32 value);
void cpu_write16(u32 address, u32 value);
void cpu_write32(u32 address, u32 value);
int cpu_int_ack(int level);
u32 cpu_read8_dasm(u32 address);
u32 cpu_read16_dasm(u32 address);
u32 cpu_read32_dasm(u32 address);
