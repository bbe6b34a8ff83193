// The per-instruction sweep: with the budget spent, every site's page
// function returns after its one instruction and the BRA behind it; each
// such step must leave what the interpreter leaves, whole flag words
// included, over several sets of starting values.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "board/board.h"
#include "board/memory.h"
#include "board/byte_order.h"
#include "tests/common/board_boot.h"
#include "tests/translator/lockstep.h"

TRANSLATED_FIXTURE(sweep);

namespace {

struct State {
    cpu_record context;
    std::vector<std::uint8_t> ram;
    std::int64_t cycles;
};

State save() {
    State s;
    cpu_save_context(&s.context);
    s.ram.assign(main_ram, main_ram + sizeof main_ram);
    s.cycles = main_cycles;
    return s;
}

void load(const State& s) {
    cpu_load_context(&s.context);
    std::memcpy(main_ram, s.ram.data(), sizeof main_ram);
    main_cycles = s.cycles;
    main_cycle_budget = s.cycles;  // spent: every in-page transfer exits
}

std::string differences(const State& a, const State& b) {
    const cpu_record& x = a.context;
    const cpu_record& y = b.context;
    char buf[128];
    std::string d;
    for (int i = 0; i < 16; ++i)
        if (x.cpu_regs[i] != y.cpu_regs[i]) {
            std::snprintf(buf, sizeof buf, " %c%d %08X/%08X", i < 8 ? 'D' : 'A', i & 7, x.cpu_regs[i], y.cpu_regs[i]);
            d += buf;
        }
    const char* names[] = {"X", "N", "notZ", "V", "C"};
    const std::uint32_t* fx = &x.flag_x;
    const std::uint32_t* fy = &y.flag_x;
    for (int i = 0; i < 5; ++i)
        if (fx[i] != fy[i]) {
            std::snprintf(buf, sizeof buf, " %s %08X/%08X", names[i], fx[i], fy[i]);
            d += buf;
        }
    if (a.cycles != b.cycles) d += " cycles " + std::to_string(a.cycles) + "/" + std::to_string(b.cycles);
    if (a.ram != b.ram) d += " ram";
    return d;
}

std::uint32_t slice(page_fn* table, std::uint32_t pc) {
    for (int n = 0; n < 64; ++n) {
        const std::uint32_t r = dispatch_page(table ? table : empty_page_table, pc);
        pc = r & PC_MASK;
        if ((r & PC_CHECKPOINT) && main_cycles >= main_cycle_budget) break;
    }
    return pc;
}

// Passes first..last of the six, each over every site; the starting values
// of a pass do not depend on which passes ran before it.
void sweep_passes(int first, int last) {
    load_program(tr_sweep_bin, tr_sweep_bin_size);
    const std::uint32_t sweep = be32(program_rom + 0x100);
    std::mt19937 rng(20);
    int steps = 0;
    for (int pass = 0; pass <= last; ++pass) {
        board_reset();
        for (std::uint8_t& b : main_ram) b = std::uint8_t(rng());
        for (int r = 0; r < 8; ++r) cpu_context.cpu_regs[r] = pass == 0 ? 0 : pass == 1 ? 0xFFFFFFFF : rng();
        cpu_context.cpu_regs[15] = 0x41FF00;
        cpu_context.flag_x = rng();  // whatever the words hold goes on
        main_cycles = 1000;
        if (pass < first) continue;
        std::uint32_t pc = sweep;
        while (pc != 0x400 && steps < 100000) {
            load(save());
            const State before = save();
            const std::uint32_t t = slice(fx_sweep_page_table, pc);
            const State translated = save();
            load(before);
            const std::uint32_t i = slice(nullptr, pc);
            ASSERT_EQ(t, i) << std::hex << "site " << pc;
            ASSERT_EQ(differences(translated, save()), "") << std::hex << "site " << pc << ", pass " << pass;
            pc = i;
            ++steps;
        }
    }
    EXPECT_GT(steps, (last - first + 1) * 1900) << "every pass runs every site";
}

// Zeros and all ones in the registers; then random values, twice over.
TEST(TranslatorSweep, EveryFormStepsAsTheInterpreter) { sweep_passes(0, 1); }
TEST(TranslatorSweep, EveryFormStepsAsTheInterpreterOnRandomValues) { sweep_passes(2, 3); }
TEST(TranslatorSweep, EveryFormStepsAsTheInterpreterOnMoreRandomValues) { sweep_passes(4, 5); }

}  // namespace
