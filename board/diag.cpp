// Aids for finding where the translated program falls back to the
// interpreter: a program-counter trace switched on by environment
// variables, and the dormant ones (interpreter-only frame loop with
// breakpoints, register dump, coverage map).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/runtime.h"
#include "host/files.h"
#include "host/process.h"

// Watches the program counter and writes what it saw to files and stderr. The step loop here feeds
// each address to a short history, the breakpoint tests and, when asked, the trace, and marks
// block starts in the coverage map; the dispatcher uses the same map and trace for its unknown
// entries. Loading coverage must come before saving, since it allocates the map and keeps the
// path. A non-null map also keeps the dispatcher out of its plain interpreted loop.
std::uint8_t* coverage_map;
int unknown_entry_log;

namespace {

// One byte for each even address of the 24-bit space.
constexpr std::size_t COVERAGE_BYTES = 0x800000;

long trace_first = -1, trace_last = -1;
bool trace_read;
std::FILE* trace_file;
char trace_buffer[1 << 16];  // a frame must not allocate, nor a trace line

char coverage_path[4096];

std::uint32_t pc_history[64];
unsigned history_pos;
// -2 means the environment is still unread, -1 that the breakpoint is off or spent.
long break_pc = -2, break_frame = -2;
int rc_trace_interp = -1;

void mark(std::uint32_t pc) {
    // Halving drops bit 0: 001234 marks entry 0x91A, and FFFFFF the map's last, 0x7FFFFF.
    if (coverage_map) coverage_map[(pc & 0xFFFFFF) >> 1] = 1;
}

bool is_set(const char* name) {
    std::string v;
    return zkhost::get_env(name, v);
}

void read_breakpoints() {
    if (break_pc != -2) return;
    std::string v;
    break_pc = zkhost::get_env("BREAK_PC", v) ? std::strtol(v.c_str(), nullptr, 16) : -1;
    break_frame = zkhost::get_env("BREAK_FRAME", v) ? std::strtol(v.c_str(), nullptr, 10) : -1;
}

void report_break(std::uint32_t pc) {
    std::fprintf(stderr, "BREAK at %06x, history:\n", pc);
    // history_pos is the next slot to overwrite, so the oldest; the list ends with the breaking
    // address, already recorded by the caller.
    for (unsigned i = 0; i < 64; ++i) std::fprintf(stderr, " %06x", pc_history[(history_pos + i) & 63]);
    std::fputc('\n', stderr);
    char regs[256];
    format_registers(regs, sizeof regs);
    std::fprintf(stderr, "%s\n", regs);
    if (std::string m; zkhost::get_env("BREAK_MEM", m)) {
        std::uint32_t a = std::uint32_t(std::strtoul(m.c_str(), nullptr, 16));
        std::fprintf(stderr, "mem %06x:", a & 0xFFFFFF);
        for (std::uint32_t i = 0; i < 16; ++i) std::fprintf(stderr, " %02x", cpu_read8((a + i) & 0xFFFFFF) & 0xFF);
        std::fputc('\n', stderr);
    }
}

}  // namespace

void trace_pc(std::uint32_t pc) {
    if (!trace_read) {
        trace_read = true;
        std::string frames;
        if (!zkhost::get_env("TRACE_FRAMES", frames) ||
            std::sscanf(frames.c_str(), "%ld-%ld", &trace_first, &trace_last) < 1) {
            trace_first = trace_last = -1;
            return;
        }
        if (std::string out; zkhost::get_env("TRACE_OUT", out)) {
            trace_file = zkhost::fopen_utf8(out, "w");
            if (trace_file) std::setvbuf(trace_file, trace_buffer, _IOFBF, sizeof trace_buffer);
        }
    }
    // Both ends count: 100-102 records three frames.
    if (trace_file && trace_first <= frame_count && frame_count <= trace_last)
        std::fprintf(trace_file, "%06x %lld\n", pc & 0xFFFFFF, static_cast<long long>(main_cycles));
}

void trace_frame_end() {
    if (trace_file) std::fflush(trace_file);
}

int format_registers(char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    const cpu_record& c = cpu_context;
    const std::uint32_t* r = c.cpu_regs;
    int n = std::snprintf(buffer, std::size_t(size),
                          "PC=%06x SR=%04x D=%08x %08x %08x %08x %08x %08x %08x %08x "
                          "A=%08x %08x %08x %08x %08x %08x %08x %08x",
                          c.pc & 0xFFFFFF, assemble_sr(), r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8], r[9],
                          r[10], r[11], r[12], r[13], r[14], r[15]);
    if (n < 0) return 0;
    // snprintf returns the untruncated length, so a cut text reports size - 1, the characters
    // really stored.
    return n < size ? n : size - 1;
}

void run_interpreted() {
    std::uint32_t straight = 0;
    for (;;) {
        if (frame_done) return;
        if (cpu_context.stop_state) {
            // A stopped processor runs nothing, so the rest of its slice passes at once.
            if (main_cycles < main_cycle_budget) main_cycles = main_cycle_budget;
            sched_slice_end();
            continue;
        }
        std::uint32_t pc = cpu_context.pc & PC_MASK;
        if (block_start) mark(pc);
        std::uint32_t word = fetch_instruction_word(pc);
        read_breakpoints();
        pc_history[history_pos++ & 63] = pc;
        history_pos &= 63;
        bool hit = long(pc) == break_pc;
        // Fires once, on the first instruction at or after the chosen frame.
        if (!hit && break_frame >= 0 && frame_count >= break_frame) {
            hit = true;
            break_frame = -1;
        }
        if (hit) {
            report_break(pc);
            if (long(pc) == break_pc && !is_set("BREAK_AGAIN")) break_pc = -1;
        }
        if (rc_trace_interp < 0) rc_trace_interp = is_set("RC_TRACE") ? 1 : 0;
        if (rc_trace_interp == 1) trace_pc(pc);
        interp_step(pc, word);
        // Describes the next instruction: after a branch word, the address reached is marked as a
        // block start.
        block_start = block_end_opcodes[word];
        bool check = block_start;
        if (check) {
            straight = 0;
        } else if (++straight >= RUNAWAY_STEPS) {  // a runaway program still ends its frame
            check = true;
            straight = 0;
        }
        // Words such as RTE zero the budget inside interp_step and also end a block, so their
        // slice ends here at once.
        if (check && main_cycles >= main_cycle_budget) sched_slice_end();
    }
}

void coverage_load(const char* path) {
    if (!path || std::strlen(path) >= sizeof coverage_path) return;
    std::strcpy(coverage_path, path);
    if (!coverage_map) coverage_map = static_cast<std::uint8_t*>(std::calloc(COVERAGE_BYTES, 1));
    if (!coverage_map) return;
    std::memset(coverage_map, 0, COVERAGE_BYTES);
    // If the file can't be opened, the empty map and the path remain, and a later save can create
    // it.
    std::FILE* f = zkhost::fopen_utf8(path, "r");
    if (!f) return;
    unsigned v;
    while (std::fscanf(f, "%x", &v) == 1) mark(v);
    std::fclose(f);
}

void coverage_save() {
    if (!coverage_map) return;
    std::FILE* f = zkhost::fopen_utf8(coverage_path, "w");
    if (!f) return;
    // Entry 0x91A is written as 001234, which loading reads back, so coverage adds up across runs.
    for (std::size_t i = 0; i < COVERAGE_BYTES; ++i)
        if (coverage_map[i]) std::fprintf(f, "%06x\n", unsigned(i * 2));
    std::fclose(f);
}
