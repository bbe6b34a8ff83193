// Interpreter throughput on a 68EC020 program mix over a flat-RAM bus.
#include <benchmark/benchmark.h>

#include <cstring>

#include "cpu/cpu.h"

extern const unsigned char cpu_mix_bin[];
extern const std::size_t cpu_mix_bin_size;

namespace {
u8 ram[0x1000000];
inline u32 at(u32 a) { return a & 0xFFFFFF; }
}  // namespace

u32 cpu_read8(u32 a) { return ram[at(a)]; }
u32 cpu_read16(u32 a) { return (ram[at(a)] << 8) | ram[at(a + 1)]; }
u32 cpu_read32(u32 a) { return (cpu_read16(a) << 16) | cpu_read16(a + 2); }
void cpu_write8(u32 a, u32 v) { ram[at(a)] = static_cast<u8>(v); }
void cpu_write16(u32 a, u32 v) {
    ram[at(a)] = static_cast<u8>(v >> 8);
    ram[at(a + 1)] = static_cast<u8>(v);
}
void cpu_write32(u32 a, u32 v) {
    cpu_write16(a, v >> 16);
    cpu_write16(a + 2, v);
}
int cpu_int_ack(int) { return -1; }
u32 cpu_read8_dasm(u32 a) { return cpu_read8(a); }
u32 cpu_read16_dasm(u32 a) { return cpu_read16(a); }
u32 cpu_read32_dasm(u32 a) { return cpu_read32(a); }

static void BM_InterpreterMix68EC020(benchmark::State& state) {
    std::memset(ram, 0, sizeof ram);
    std::memcpy(ram, cpu_mix_bin, cpu_mix_bin_size);
    for (u32 i = 0; i < 256; ++i) cpu_write32(0x10000 + 4 * i, i * 0x9E3779B9u);
    cpu_init();
    cpu_set_model(CPU_TYPE_68EC020);
    cpu_reset();
    // The program counts its passes in D7 from zero; a register left by an
    // earlier call must not count.
    cpu_context.cpu_regs[7] = 0;
    long cycles = 0;
    for (auto _ : state) cycles += cpu_run(1000000);
    const double instructions = static_cast<double>(cpu_context.cpu_regs[7]) * 517.0;
    state.counters["guest_instr_per_s"] = benchmark::Counter(instructions, benchmark::Counter::kIsRate);
    state.counters["emulated_cycles_per_s"] =
        benchmark::Counter(static_cast<double>(cycles), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_InterpreterMix68EC020)->Unit(benchmark::kMillisecond)->MinTime(1.0);

BENCHMARK_MAIN();
