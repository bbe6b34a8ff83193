/*
 * Sits between the interpreter tests and the flat bus: it boots a machine, lays down code, steps
 * it and reads back flags and bus traffic. The state is global, one cpu_context and one
 * testbus::log, so a test boots first, then pokes its code and flags, then steps, and filters the
 * log last.
 */
#include "tests/common/cpu_fixture.h"

namespace testbus {
void PrintTo(const access& x, std::ostream* os) {
    *os << x.kind << x.size << '@' << hex(x.address) << '=' << hex(x.value);
}
}  // namespace testbus

namespace cputest {

// z is a copy of flag_not_z, the word that show prints as nz, not the Z bit that ccr_of takes.
flag_words flags() {
    const cpu_record& c = cpu_context;
    return {c.flag_x, c.flag_n, c.flag_not_z, c.flag_v, c.flag_c};
}

void set_flags(const flag_words& f) {
    cpu_record& c = cpu_context;
    c.flag_x = f.x, c.flag_n = f.n, c.flag_not_z = f.z, c.flag_v = f.v, c.flag_c = f.c;
}

std::string show(const flag_words& f) {
    return "x=" + testbus::hex(f.x) + " n=" + testbus::hex(f.n) + " nz=" + testbus::hex(f.z) +
           " v=" + testbus::hex(f.v) + " c=" + testbus::hex(f.c);
}

std::ostream& operator<<(std::ostream& os, const flag_words& f) { return os << show(f); }

void boot_with_handlers(int model, u32 ssp, u32 code) {
    testbus::boot(model, ssp, code);
    // Vector 2 at address 8 gets 0x5020, vector 47 at 0xBC gets 0x52F0; vectors 0 and 1 are left
    // alone.
    for (int v = 2; v < 48; ++v) testbus::poke32(4 * static_cast<u32>(v), handler(v));
}

void boot_program(int model, const unsigned char* bin, std::size_t size) {
    testbus::boot(model, 0, 0);
    testbus::load(0, bin, size);
    // Reset comes after the load so that it starts from the image's own vectors, not the zeros
    // given to boot.
    cpu_reset();
}

void put_words(u32 at, const std::vector<u16>& ops) {
    for (u16 w : ops) {
        testbus::poke16(at, w);
        at += 2;
    }
}

stop_run run_to_stop(long max_steps) {
    stop_run r{0, 0};
    // STOP is tested before each step, so a processor already stopped returns 0 steps; a result of
    // max_steps may mean the limit cut the run short.
    while (r.steps < max_steps && !(cpu_context.stop_state & 1)) {
        r.cycles += testbus::step();
        ++r.steps;
    }
    return r;
}

std::vector<testbus::access> data_log(u32 code, u32 span) {
    std::vector<testbus::access> out;
    // With code 0x1000 and span 0x40, accesses at 0x1000 to 0x103F are dropped and 0x1040 is kept.
    for (const testbus::access& x : testbus::log)
        if (x.address < code || x.address >= code + span) out.push_back(x);
    return out;
}

std::vector<testbus::access> after_opcode(u32 code) {
    std::vector<testbus::access> out(testbus::log.begin(), testbus::log.end());
    // Only the first entry can go, and only if it is a read at code; later accesses to that
    // address stay.
    if (!out.empty() && out.front().kind == 'r' && out.front().address == code) out.erase(out.begin());
    return out;
}

}  // namespace cputest
