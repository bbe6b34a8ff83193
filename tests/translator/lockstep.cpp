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
// The wrappers below are linked in for good, so this pointer switches logging on and off: while it
// is null they only pass calls through. The Run it points at belongs to the caller.
Run* recording = nullptr;

void log_bus(char kind, int size, std::uint32_t a, std::uint32_t v) {
    if (recording) recording->bus.push_back({kind, size, a, v, main_cycles});
}

// Main RAM by 64-bit words: taken at every step, so it has to be quick.
std::uint64_t ram_hash() {
    // Multiplication carries a difference only towards the higher bits, so the shift by 29 folds
    // high bits back down. The result differs from `hash_bytes` over the same RAM: step hashes
    // compare only with step hashes, slice hashes with slice hashes. The size of main RAM has to
    // be a multiple of 8.
    std::uint64_t h = 1469598103934665603ull;
    for (std::size_t i = 0; i < sizeof main_ram; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, main_ram + i, 8);
        h = (h ^ w) * 1099511628211ull;
        h ^= h >> 29;
    }
    return h;
}

// The caller passes the PC because the right source depends on the moment: `dispatch_step`'s
// argument in one run, `prev_pc` inside a handler in the other.
SliceEnd state_at(std::uint32_t pc) {
    SliceEnd s{};
    std::memcpy(s.regs, cpu_context.cpu_regs, sizeof s.regs);
    // One copy takes five words, so the context must keep X, N, not-Z, V and C adjacent and in
    // this order from `flag_x` on.
    std::memcpy(s.flags, &cpu_context.flag_x, sizeof s.flags);
    s.pc = pc & PC_MASK;
    s.cycles = main_cycles;
    s.ram_hash = ram_hash();
    s.bus_accesses = recording ? recording->bus.size() : 0;
    return s;
}

// The interpreted run's view of the translated run's steps: every handler
// entry goes through `observe_instruction`, which records the state where
// the next expected step's PC and cycle count come up.
const std::vector<SliceEnd>* expected_steps = nullptr;
// Moves on only after a match. A step that never comes up therefore blocks those behind it, and
// the interpreted list ends exactly at the step `compare` has to report.
std::size_t next_expected = 0;
cpu_handler original_handlers[65536];

void observe_instruction() {
    const std::uint32_t word = cpu_context.opcode & 0xFFFF;
    if (recording && expected_steps && next_expected < expected_steps->size()) {
        const SliceEnd& want = (*expected_steps)[next_expected];
        const std::uint32_t pc = cpu_context.prev_pc & PC_MASK;
        // The PC alone would also match earlier passes of a loop; the cycle count singles out one
        // pass.
        if (want.pc == pc && want.cycles == main_cycles) {
            SliceEnd s = state_at(pc);
            // The step fetched its instruction word before the handler
            // runs; a word fetched through the bus is not yet in the
            // other run's count.
            const std::vector<BusAccess>& bus = recording->bus;
            // For example, the translated step saw 12 accesses and this log holds 13, the last a
            // word read at the PC: the count goes back to 12. Any other gap is kept, so that the
            // comparison shows it.
            if (!bus.empty() && bus.back().kind == 'r' && bus.back().size == 2 && bus.back().address == pc &&
                s.bus_accesses == want.bus_accesses + 1)
                s.bus_accesses -= 1;
            recording->steps.push_back(s);
            ++next_expected;
        }
    }
    // Runs whether or not a step matched, so observing does not alter what the program executes.
    original_handlers[word]();
}

// Needs a `restore_handlers` before it is called again: a second save would store the observer as
// its own original, and it would then call itself without end.
void observe_handlers(const std::vector<SliceEnd>* steps) {
    expected_steps = steps;
    next_expected = 0;
    std::memcpy(original_handlers, opcode_dispatch, sizeof original_handlers);
    for (cpu_handler& h : opcode_dispatch) h = observe_instruction;
}

void restore_handlers() {
    std::memcpy(opcode_dispatch, original_handlers, sizeof original_handlers);
    // `record_step` also reads this pointer, to tell a matching interpreted run from a translated
    // one.
    expected_steps = nullptr;
}
}  // namespace

// Only a translated run's calls count; where the dispatcher's own calls
// reach the wrapper too (an unoptimised build keeps its inline step out of
// line), the interpreted run still matches by instruction starts alone.
void record_step(std::uint32_t pc) {
    if (recording && !expected_steps && active_page_table != empty_page_table) recording->steps.push_back(state_at(pc));
}

// FNV-1a. Passing an earlier result as `h` chains several memories into one value, which then
// depends on their order.
std::uint64_t hash_bytes(const std::uint8_t* p, std::size_t n, std::uint64_t h) {
    for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

void start_recording(Run* run) { recording = run; }
void stop_recording() { recording = nullptr; }

// Called ahead of the real slice end, so it sees the state the program left. Between instructions
// the PC comes from `pc`, not from `prev_pc` as in the observer.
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

// The translated run has to come first, since its steps are what the interpreted run looks for.
// Recording starts after the boot, so the logs begin with the first frame.
Run run(const Rom& rom, page_fn* table, int frames, const Run* translated) {
    boot_program(rom.bin, rom.size, table);
    Run r;
    const bool match = !table && translated;
    if (match) observe_handlers(&translated->steps);
    start_recording(&r);
    for (int i = 0; i < frames; ++i) board_run_frame(0);
    // `r` is a local, so the global pointer to it must be cleared before the function returns.
    stop_recording();
    if (match) {
        restore_handlers();
        // Set even if no step was found, so that `compare` treats missing steps as a difference
        // instead of skipping the check.
        r.steps_matched = true;
    }
    // RAM is kept whole because tests read counters out of it; the display memories are only
    // checked for equality, so one chained hash is enough.
    r.ram.assign(main_ram, main_ram + sizeof main_ram);
    std::uint64_t h = hash_bytes(palette_ram, sizeof palette_ram);
    h = hash_bytes(sprite_ram, sizeof sprite_ram, h);
    h = hash_bytes(playfield_ram, sizeof playfield_ram, h);
    h = hash_bytes(text_ram, sizeof text_ram, h);
    h = hash_bytes(line_ram, sizeof line_ram, h);
    h = hash_bytes(shared_ram, sizeof shared_ram, h);
    h = hash_bytes(reinterpret_cast<const std::uint8_t*>(video_regs_a), sizeof video_regs_a, h);
    r.memories_hash = hash_bytes(reinterpret_cast<const std::uint8_t*>(video_regs_b), sizeof video_regs_b, h);
    // Keeps this program's translated pages from staying installed for whatever the process runs
    // next.
    dispatch_install_table(nullptr);
    return r;
}

std::string describe(const SliceEnd& s) {
    char b[512];
    int n = std::snprintf(b, sizeof b, "pc %06X cycles %lld ram %016llx bus %zu\n ", s.pc, (long long)s.cycles,
                          (unsigned long long)s.ram_hash, s.bus_accesses);
    // Each register takes 12 characters, 192 for the sixteen, which leaves the buffer room for the
    // first line and the flags. Index 10 prints as A2. NZ is the stored not-Z word, so zero there
    // means Z is set.
    for (int i = 0; i < 16; ++i)
        n += std::snprintf(b + n, sizeof b - n, " %c%d=%08X", i < 8 ? 'D' : 'A', i & 7, s.regs[i]);
    std::snprintf(b + n, sizeof b - n, "\n  X=%08X N=%08X NZ=%08X V=%08X C=%08X", s.flags[0], s.flags[1], s.flags[2],
                  s.flags[3], s.flags[4]);
    return b;
}

// Checks go from execution state to final memory, and the first difference ends the comparison, so
// a later kind of difference may exist unreported.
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
    // Without matching, the interpreted list is empty by design and says nothing about the
    // translated steps.
    if (i.steps_matched) {
        const std::size_t ns = std::min(t.steps.size(), i.steps.size());
        for (std::size_t k = 0; k < ns; ++k) {
            if (t.steps[k] == i.steps[k]) continue;
            return "dispatch_step call " + std::to_string(k) + " differs:\ntranslated  " + describe(t.steps[k]) +
                   "\ninterpreted " + describe(i.steps[k]);
        }
        // The interpreted list can only be the shorter one. With 120 translated steps and 75
        // found, entry 75 is the first without a counterpart.
        if (t.steps.size() != i.steps.size())
            return "dispatch_step call " + std::to_string(ns) + " of " + std::to_string(t.steps.size()) +
                   " has no interpreted instruction at its PC and cycle count:\ntranslated  " + describe(t.steps[ns]);
    }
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
    // The slice ends already hashed RAM; this catches writes made after the last of them.
    if (t.ram != i.ram) return "main RAM differs after the last frame";
    if (t.memories_hash != i.memories_hash) return "display memories differ after the last frame";
    return "";
}

}  // namespace lockstep

// Linker wrappers (see tests/translator/CMakeLists.txt).
extern "C" {
// The linker's --wrap sends undefined references to a symbol to `__wrap_` and offers the original
// as `__real_`. The names embed the C++ mangling, where `j` is an unsigned int and `i` an int, so
// changing an accessor's signature means renaming its pair here.
std::uint32_t __real__Z9bus_read8j(std::uint32_t);
std::uint32_t __real__Z10bus_read16j(std::uint32_t);
std::uint32_t __real__Z10bus_read32j(std::uint32_t);
void __real__Z10bus_write8jj(std::uint32_t, std::uint32_t);
void __real__Z11bus_write16jj(std::uint32_t, std::uint32_t);
void __real__Z11bus_write32jj(std::uint32_t, std::uint32_t);
void __real__Z15sched_slice_endv();
std::uint32_t __real__Z13dispatch_stepji(std::uint32_t, int);

std::uint32_t __wrap__Z9bus_read8j(std::uint32_t a) {
    // The value is known only after the real read, so the entry also carries the cycle count from
    // after it.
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
    // Logged before the write takes effect, so the cycle count is the one the program reached the
    // access with.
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
// Calls from translated code (and, in an unoptimised build, from the
// dispatcher's out-of-line step).
std::uint32_t __wrap__Z13dispatch_stepji(std::uint32_t pc, int unknown) {
    // Recorded before the step runs, which matches the interpreted side's recording before the
    // handler.
    lockstep::record_step(pc);
    return __real__Z13dispatch_stepji(pc, unknown);
}
void __wrap__Z15sched_slice_endv() {
    lockstep::record_slice_end();
    __real__Z15sched_slice_endv();
}
}
