// The lockstep harness: bus and slice-end recording through the linker's
// wrappers around the runtime's bus accessors and slice end.
#include "tests/translator/lockstep.h"

#include <cstdio>
#include <cstring>

#include "board/board.h"
#include "board/memory.h"
#include "tests/common/board_boot.h"

namespace lockstep {

namespace {
Run* recording = nullptr;

void log_bus(char kind, int size, std::uint32_t a, std::uint32_t v) {
    if (recording) recording->bus.push_back({kind, size, a, v, main_cycles});
}
}  // namespace

std::uint64_t hash_bytes(const std::uint8_t* p, std::size_t n, std::uint64_t h) {
    for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

void start_recording(Run* run) { recording = run; }
void stop_recording() { recording = nullptr; }

void record_slice_end() {
    if (!recording) return;
    SliceEnd s{};
    std::memcpy(s.regs, cpu_context.cpu_regs, sizeof s.regs);
    std::memcpy(s.flags, &cpu_context.flag_x, sizeof s.flags);
    s.pc = cpu_context.pc & PC_MASK;
    s.cycles = main_cycles;
    s.ram_hash = hash_bytes(main_ram, sizeof main_ram);
    s.bus_accesses = recording->bus.size();
    recording->slices.push_back(s);
}

Run run(const Rom& rom, page_fn* table, int frames) {
    boot_program(rom.bin, rom.size, table);
    Run r;
    start_recording(&r);
    for (int i = 0; i < frames; ++i) board_run_frame(0);
    stop_recording();
    r.ram.assign(main_ram, main_ram + sizeof main_ram);
    std::uint64_t h = hash_bytes(palette_ram, sizeof palette_ram);
    h = hash_bytes(sprite_ram, sizeof sprite_ram, h);
    h = hash_bytes(playfield_ram, sizeof playfield_ram, h);
    h = hash_bytes(text_ram, sizeof text_ram, h);
    h = hash_bytes(line_ram, sizeof line_ram, h);
    h = hash_bytes(shared_ram, sizeof shared_ram, h);
    h = hash_bytes(reinterpret_cast<const std::uint8_t*>(video_regs_a), sizeof video_regs_a, h);
    r.memories_hash = hash_bytes(reinterpret_cast<const std::uint8_t*>(video_regs_b), sizeof video_regs_b, h);
    dispatch_install_table(nullptr);
    return r;
}

std::string describe(const SliceEnd& s) {
    char b[512];
    int n = std::snprintf(b, sizeof b, "pc %06X cycles %lld ram %016llx bus %zu\n ", s.pc, (long long)s.cycles,
                          (unsigned long long)s.ram_hash, s.bus_accesses);
    for (int i = 0; i < 16; ++i)
        n += std::snprintf(b + n, sizeof b - n, " %c%d=%08X", i < 8 ? 'D' : 'A', i & 7, s.regs[i]);
    std::snprintf(b + n, sizeof b - n, "\n  X=%08X N=%08X NZ=%08X V=%08X C=%08X", s.flags[0], s.flags[1], s.flags[2],
                  s.flags[3], s.flags[4]);
    return b;
}

std::string compare(const Run& t, const Run& i) {
    const std::size_t n = std::min(t.slices.size(), i.slices.size());
    for (std::size_t k = 0; k < n; ++k) {
        if (t.slices[k] == i.slices[k]) continue;
        return "slice end " + std::to_string(k) + " differs:\ntranslated  " + describe(t.slices[k]) + "\ninterpreted " +
               describe(i.slices[k]);
    }
    if (t.slices.size() != i.slices.size())
        return "slice counts differ: " + std::to_string(t.slices.size()) + " translated, " +
               std::to_string(i.slices.size()) + " interpreted";
    const std::size_t m = std::min(t.bus.size(), i.bus.size());
    for (std::size_t k = 0; k < m; ++k) {
        if (t.bus[k] == i.bus[k]) continue;
        char b[256];
        const BusAccess &x = t.bus[k], &y = i.bus[k];
        std::snprintf(b, sizeof b,
                      "bus access %zu differs: translated %c%d %06X=%08X at %lld, interpreted %c%d %06X=%08X at %lld",
                      k, x.kind, x.size, x.address, x.value, (long long)x.cycles, y.kind, y.size, y.address, y.value,
                      (long long)y.cycles);
        return b;
    }
    if (t.bus.size() != i.bus.size()) return "bus logs differ in length";
    if (t.ram != i.ram) return "main RAM differs after the last frame";
    if (t.memories_hash != i.memories_hash) return "display memories differ after the last frame";
    return "";
}

}  // namespace lockstep

// Linker wrappers (see tests/translator/CMakeLists.txt).
extern "C" {
std::uint32_t __real__Z9bus_read8j(std::uint32_t);
std::uint32_t __real__Z10bus_read16j(std::uint32_t);
std::uint32_t __real__Z10bus_read32j(std::uint32_t);
void __real__Z10bus_write8jj(std::uint32_t, std::uint32_t);
void __real__Z11bus_write16jj(std::uint32_t, std::uint32_t);
void __real__Z11bus_write32jj(std::uint32_t, std::uint32_t);
void __real__Z15sched_slice_endv();

std::uint32_t __wrap__Z9bus_read8j(std::uint32_t a) {
    std::uint32_t v = __real__Z9bus_read8j(a);
    lockstep::log_bus('r', 1, a, v);
    return v;
}
std::uint32_t __wrap__Z10bus_read16j(std::uint32_t a) {
    std::uint32_t v = __real__Z10bus_read16j(a);
    lockstep::log_bus('r', 2, a, v);
    return v;
}
std::uint32_t __wrap__Z10bus_read32j(std::uint32_t a) {
    std::uint32_t v = __real__Z10bus_read32j(a);
    lockstep::log_bus('r', 4, a, v);
    return v;
}
void __wrap__Z10bus_write8jj(std::uint32_t a, std::uint32_t v) {
    lockstep::log_bus('w', 1, a, v);
    __real__Z10bus_write8jj(a, v);
}
void __wrap__Z11bus_write16jj(std::uint32_t a, std::uint32_t v) {
    lockstep::log_bus('w', 2, a, v);
    __real__Z11bus_write16jj(a, v);
}
void __wrap__Z11bus_write32jj(std::uint32_t a, std::uint32_t v) {
    lockstep::log_bus('w', 4, a, v);
    __real__Z11bus_write32jj(a, v);
}
void __wrap__Z15sched_slice_endv() {
    lockstep::record_slice_end();
    __real__Z15sched_slice_endv();
}
}
