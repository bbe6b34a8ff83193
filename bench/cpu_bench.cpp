// Interpreter throughput on a 68EC020 program mix over a flat-RAM bus.
#include <benchmark/benchmark.h>

#include <cstring>

#include "cpu/cpu.h"

extern const unsigned char cpu_mix_bin[];
extern const std::size_t cpu_mix_bin_size;

namespace {
u8 ram[0x1000000];
inline u32 at(u32 a) { return a & 0xFFFFFF; }
// Words and longs are read and written whole, as a board's memory routines
// do; only the last bytes of the space wrap byte by byte.
inline bool whole(u32 a, u32 size) { return at(a) <= 0x1000000 - size; }
inline u32 be16(const u8* p) { return u32(p[0]) << 8 | p[1]; }
inline u32 be32(const u8* p) { return u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | p[3]; }
inline void put_be16(u8* p, u32 v) {
    p[0] = static_cast<u8>(v >> 8);
    p[1] = static_cast<u8>(v);
}
inline void put_be32(u8* p, u32 v) {
    p[0] = static_cast<u8>(v >> 24);
    p[1] = static_cast<u8>(v >> 16);
    p[2] = static_cast<u8>(v >> 8);
    p[3] = static_cast<u8>(v);
}
}  // namespace

u32 cpu_read8(u32 a) { return ram[at(a)]; }
u32 cpu_read16(u32 a) { return whole(a, 2) ? be16(ram + at(a)) : (ram[at(a)] << 8) | ram[at(a + 1)]; }
u32 cpu_read32(u32 a) { return whole(a, 4) ? be32(ram + at(a)) : (cpu_read16(a) << 16) | cpu_read16(a + 2); }
void cpu_write8(u32 a, u32 v) { ram[at(a)] = static_cast<u8>(v); }
void cpu_write16(u32 a, u32 v) {
    if (whole(a, 2)) return put_be16(ram + at(a), v);
    ram[at(a)] = static_cast<u8>(v >> 8);
    ram[at(a + 1)] = static_cast<u8>(v);
}
void cpu_write32(u32 a, u32 v) {
    if (whole(a, 4)) return put_be32(ram + at(a), v);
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
