/*
 * Backs the processor's memory and interrupt callbacks with one flat array, so a test can lay out
 * code and data, run single instructions and compare the accesses they made. The cpu_ reads and
 * writes use the same big-endian peeks and pokes as the tests and then pass through note, which
 * feeds the log and the hook; direct peeks, pokes and the dasm reads leave no trace. The state is
 * global, so a test starts with boot, which wipes memory, log and hooks before it resets the
 * processor, and then calls step once per instruction.
 */
#include "tests/common/test_bus.h"

#include <cstdio>
#include <cstring>

namespace testbus {

u8 ram[ram_size];
bool logging;
std::vector<access> log;
std::function<int(int)> int_ack;
std::function<void(const access&)> on_access;

namespace {
// Wraps an address to 24 bits, as 0xFFFFFFFF to 0xFFFFFF; the mask works because ram_size is a
// power of two.
inline u32 idx(u32 a) { return a & (ram_size - 1); }
void note(char k, int size, u32 a, u32 v) {
    if (!logging && !on_access) return;
    access x{k, size, a, v};
    // Logged before the hook runs, so accesses made inside the hook follow the one that caused
    // them.
    if (logging) log.push_back(x);
    if (on_access) on_access(x);
}
}  // namespace

void clear() {
    std::memset(ram, 0, sizeof(ram));
    log.clear();
    logging = false;
    int_ack = nullptr;
    on_access = nullptr;
}

void load(u32 address, const void* data, size_t size) {
    for (size_t i = 0; i < size; ++i) ram[idx(address + static_cast<u32>(i))] = static_cast<const u8*>(data)[i];
}

void poke8(u32 a, u32 v) { ram[idx(a)] = static_cast<u8>(v); }
void poke16(u32 a, u32 v) {
    poke8(a, v >> 8);
    poke8(a + 1, v);
}
void poke32(u32 a, u32 v) {
    poke16(a, v >> 16);
    poke16(a + 2, v);
}
u32 peek8(u32 a) { return ram[idx(a)]; }
u32 peek16(u32 a) { return (peek8(a) << 8) | peek8(a + 1); }
u32 peek32(u32 a) { return (peek16(a) << 16) | peek16(a + 2); }

void words(u32 address, std::initializer_list<u16> w) {
    for (u16 x : w) {
        poke16(address, x);
        address += 2;
    }
}

void boot(int model, u32 ssp, u32 pc) {
    clear();
    cpu_init();
    std::memset(&cpu_context, 0, sizeof(cpu_context));
    // Repeated because the memset erased whatever the first call left in the context.
    cpu_init();
    cpu_context.address_mask = 0xFFFFFFFF;  // the 68LC040 keeps whatever mask it finds
    cpu_set_model(model);
    // The vectors go in after clear and before cpu_reset, which takes the stack and program
    // counter from them.
    poke32(0, ssp);
    poke32(4, pc);
    cpu_reset();
    cpu_context.reset_cycles = 0;
}

int step() {
    cpu_record& c = cpu_context;
    // The budget is only a reference point: the handler's own charges and the table cost both come
    // off it, so a 4-cycle instruction leaves 999996 and returns 4.
    cycles_left = 1000000;
    c.prev_pc = c.pc;
    u32 a = c.pc & c.address_mask;
    c.pc += 2;
    c.opcode = cpu_read16(a);
    opcode_dispatch[c.opcode]();
    cycles_left -= c.cycle_column[c.opcode];
    return 1000000 - cycles_left;
}

std::string hex(u32 v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%X", v);
    return b;
}

}  // namespace testbus

using namespace testbus;

u32 cpu_read8(u32 a) {
    u32 v = peek8(a);
    note('r', 1, a, v);
    return v;
}
u32 cpu_read16(u32 a) {
    u32 v = peek16(a);
    note('r', 2, a, v);
    return v;
}
u32 cpu_read32(u32 a) {
    u32 v = peek32(a);
    note('r', 4, a, v);
    return v;
}
void cpu_write8(u32 a, u32 v) {
    poke8(a, v);
    note('w', 1, a, v & 0xFF);
}
void cpu_write16(u32 a, u32 v) {
    poke16(a, v);
    note('w', 2, a, v & 0xFFFF);
}
void cpu_write32(u32 a, u32 v) {
    poke32(a, v);
    note('w', 4, a, v);
}
int cpu_int_ack(int level) {
    note('i', 0, static_cast<u32>(level), 0);
    return int_ack ? int_ack(level) : -1;
}
u32 cpu_read8_dasm(u32 a) { return peek8(a); }
u32 cpu_read16_dasm(u32 a) { return peek16(a); }
u32 cpu_read32_dasm(u32 a) { return peek32(a); }
