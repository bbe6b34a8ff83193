/*
 * Stands in for the interpreter without executing anything: a run uses up its whole grant at once,
 * while interrupt levels and resets are recorded for tests to read. stub_cpu_prepare clears those
 * records and seeds both context images, so it belongs before a run.
 */
#include "tests/sound/stub_cpu.h"

#include <cstring>

#include "board/sound/sound.h"
#include "cpu/cpu.h"

cpu_record cpu_context;
i32 cycles_left;
i32 cycles_granted;
std::jmp_buf bus_error_jmp;

std::vector<StubIrq> stub_irq_log;
int stub_reset_count;

namespace {
const u8 dummy_cycles[256] = {};
}

void stub_cpu_prepare() {
    std::memset(&cpu_context, 0, sizeof cpu_context);
    cpu_context.exception_cycles = dummy_cycles;
    sound_context_image = cpu_context;
    main_context_image = cpu_context;
    stub_irq_log.clear();
    stub_irq_log.reserve(4096);
    stub_reset_count = 0;
}

size_t cpu_save_context(void* image) {
    if (image) std::memcpy(image, &cpu_context, sizeof cpu_context);
    return sizeof cpu_context;
}

void cpu_load_context(const void* image) {
    if (image) std::memcpy(&cpu_context, image, sizeof cpu_context);
}

int cpu_run(int cycles) {
    cycles_granted = cycles;
    // Nothing is left over, so cpu_cycles_run reports the full grant: 500 - 0 = 500.
    cycles_left = 0;
    return cycles;
}

int cpu_cycles_run() { return cycles_granted - cycles_left; }

u32 cpu_set_irq(int level) {
    const u32 old = cpu_context.int_level;
    // Level 6 is kept as 0x600, and the next call returns it in that shifted form.
    cpu_context.int_level = u32(level) << 8;
    stub_irq_log.push_back({sound_now(), level});
    return old;
}

void cpu_reset() { ++stub_reset_count; }
