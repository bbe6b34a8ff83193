// Edge cases of the page functions, entered directly at fixed sites of
// the edges fixture, and budget sweeps over every kind of transfer that
// compare a slice run translated with the same slice interpreted.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "board/board.h"
#include "board/memory.h"
#include "tests/common/board_boot.h"
#include "tests/translator/lockstep.h"

TRANSLATED_FIXTURE(edges);

namespace {

struct State {
    cpu_record context;
    std::vector<std::uint8_t> ram;
    std::int64_t cycles, budget;
};

State save() {
    State s;
    cpu_save_context(&s.context);
    s.ram.assign(main_ram, main_ram + sizeof main_ram);
    s.cycles = main_cycles;
    s.budget = main_cycle_budget;
    return s;
}

void load(const State& s) {
    cpu_load_context(&s.context);
    std::memcpy(main_ram, s.ram.data(), sizeof main_ram);
    main_cycles = s.cycles;
    main_cycle_budget = s.budget;
}

// What translated code must leave as the interpreter does: registers, the
// five flag words, cycles, budget and RAM (not the fields only the
// interpreter's own bookkeeping writes).
std::string differences(const State& a, const State& b) {
    const cpu_record& x = a.context;
    const cpu_record& y = b.context;
    std::string d;
    for (int i = 0; i < 16; ++i)
        if (x.cpu_regs[i] != y.cpu_regs[i]) d += " reg" + std::to_string(i);
    if (std::memcmp(&x.flag_x, &y.flag_x, 20) != 0) d += " flags";
    if (a.cycles != b.cycles) d += " cycles " + std::to_string(a.cycles) + "/" + std::to_string(b.cycles);
    if (a.budget != b.budget) d += " budget";
    if (a.ram != b.ram) d += " ram";
    if (x.int_mask != y.int_mask || x.supervisor != y.supervisor) d += " status";
    return d;
}

// One slice from `pc` as the dispatcher runs it, with `table` or wholly
// interpreted: until a result with PC_CHECKPOINT finds the budget spent.
std::uint32_t slice(page_fn* table, std::uint32_t pc) {
    for (int n = 0; n < 100000; ++n) {
        page_fn f = table ? table[pc >> 13] : nullptr;
        std::uint32_t r = f ? f(pc) : dispatch_step(pc, 1);
        pc = r & PC_MASK;
        if ((r & PC_CHECKPOINT) && main_cycles >= main_cycle_budget) break;
    }
    return pc;
}

constexpr std::uint32_t STACK = 0x41FF00;

class Edges : public ::testing::Test {
protected:
    void SetUp() override {
        load_program(tr_edges_bin, tr_edges_bin_size);
        board_reset();
        // A return address on the stack that leads to the idle loop.
        cpu_context.cpu_regs[15] = STACK;
        put32(STACK, 0x400);
        main_cycles = 100;
        main_cycle_budget = 125;
    }
    static void put32(std::uint32_t a, std::uint32_t v) {
        std::uint8_t* p = main_ram + (a & 0x1FFFF);
        p[0] = std::uint8_t(v >> 24);
        p[1] = std::uint8_t(v >> 16);
        p[2] = std::uint8_t(v >> 8);
        p[3] = std::uint8_t(v);
    }
    static std::uint32_t get32(std::uint32_t a) {
        const std::uint8_t* p = main_ram + (a & 0x1FFFF);
        return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
    }
    static std::uint32_t call(std::uint32_t pc) {
        page_fn f = fx_edges_page_table[pc >> 13];
        EXPECT_NE(f, nullptr);
        return f ? f(pc) : 0;
    }
};

TEST_F(Edges, SpinAddsItsCostUntilTheBudgetIsSpent) {
    struct Case {
        std::int64_t start;
        std::uint32_t not_z;
        std::uint32_t pc;
        std::uint32_t result;
        std::int64_t end;
    };
    const Case cases[] = {
        {100, 0, 0x1000, 0x80001000, 130},                                     // BRA: 10 a round
        {125, 0, 0x1000, 0x80001000, 135},                                     // budget spent: one round
        {100, 0, 0x1010, 0x80001010, 130},                                     // BEQ taken: 6 a round
        {125, 0, 0x1010, 0x80001010, 131}, {125, 1, 0x1010, 0x80001012, 129},  // not taken: 4, then the budget exit
    };
    for (const Case& c : cases) {
        SetUp();
        main_cycles = c.start;
        cpu_context.flag_not_z = c.not_z;
        EXPECT_EQ(call(c.pc), c.result) << std::hex << c.pc << " from " << std::dec << c.start;
        EXPECT_EQ(main_cycles, c.end) << std::hex << c.pc << " from " << std::dec << c.start;
    }
    // Not taken with budget left: native on to the RTS.
    SetUp();
    cpu_context.flag_not_z = 1;
    EXPECT_EQ(call(0x1010), 0x80000400u);
    EXPECT_EQ(main_cycles, 100 + 4 + 10);
}

TEST_F(Edges, UnknownEntriesGoToTheInterpreterStep) {
    // Odd, inside an instruction, an instruction that is no entry, and a
    // PC of another page handed to this page's function.
    for (std::uint32_t pc : {0x1001u, 0x1032u, 0x1046u, 0x1FFCu, 0x5000u}) {
        SetUp();
        cpu_context.cpu_regs[1] = 3;
        const State before = save();
        const std::uint32_t r = fx_edges_page_table[0](pc);
        const State translated = save();
        load(before);
        const std::uint32_t i = dispatch_step(pc, 1);
        EXPECT_EQ(r, i) << std::hex << pc;
        EXPECT_EQ(differences(translated, save()), "") << std::hex << pc;
    }
}

TEST_F(Edges, ReturnsMaskTheStackedAddress) {
    put32(STACK, 0xAB001234);
    EXPECT_EQ(call(0x1020), 0x80001234u);
    EXPECT_EQ(cpu_context.cpu_regs[15], STACK + 4);
    EXPECT_EQ(main_cycles, 110);
}

TEST_F(Edges, InlineStepThatTrapsEndsThePage) {
    cpu_context.cpu_regs[0] = 100;
    cpu_context.cpu_regs[1] = 0;  // division by zero
    const State before = save();
    const std::uint32_t r = call(0x1030);
    const State translated = save();
    load(before);
    const std::uint32_t i = dispatch_step(0x1030, 0);
    EXPECT_EQ(r, i);
    EXPECT_EQ(r & PC_MASK,
              program_rom[0x14] << 24 | program_rom[0x15] << 16 | program_rom[0x16] << 8 | program_rom[0x17]);
    EXPECT_EQ(differences(translated, save()), "");

    // A divisor: the step returns the next PC and native code goes on.
    SetUp();
    cpu_context.cpu_regs[0] = 100;
    cpu_context.cpu_regs[1] = 7;
    EXPECT_EQ(call(0x1030), 0x80000400u);
    EXPECT_EQ(cpu_context.cpu_regs[0], (100u % 7) << 16 | 100u / 7);
    EXPECT_EQ(cpu_context.cpu_regs[2], 1u);
}

TEST_F(Edges, TailStepResultIsReturnedUnchanged) {
    // MOVE to SR runs on to the next PC, yet its result ends the page.
    EXPECT_EQ(call(0x1080), 0x80001084u);
    EXPECT_EQ(main_cycle_budget, 0);
    SetUp();
    const std::uint32_t r = call(0x1090);  // TRAP #0
    EXPECT_TRUE(r & PC_CHECKPOINT);
    EXPECT_EQ(r & PC_MASK,
              program_rom[0x80] << 24 | program_rom[0x81] << 16 | program_rom[0x82] << 8 | program_rom[0x83]);
}

TEST_F(Edges, CallsAndPageEnds) {
    // JSR at the page end: the return address starts the next page.
    EXPECT_EQ(call(0x1FFA), 0x80002002u);
    EXPECT_EQ(get32(STACK - 4), 0x2000u);
    EXPECT_EQ(main_cycles, 104);
    // An instruction straddling the page end: fall-through without the
    // checkpoint, whatever the budget.
    for (std::int64_t start : {100, 200}) {
        SetUp();
        main_cycles = start;
        EXPECT_EQ(call(0x3FFC), 0x4006u);
        EXPECT_EQ(get32(0x400200), 0xCAFEBABEu);
    }
}

// Every kind of transfer, entered with every budget from spent to ample:
// the slice ends at the same PC with the same state as interpreted.
TEST_F(Edges, BudgetSweepsMatchTheInterpreter) {
    struct Site {
        const char* what;
        std::uint32_t pc;
        std::uint32_t d0, d1, not_z;
    };
    const Site sites[] = {
        {"spin", 0x1000, 0, 0, 0},
        {"conditional spin taken", 0x1010, 0, 0, 0},
        {"conditional spin not taken", 0x1010, 0, 0, 1},
        {"inline step, trapping", 0x1030, 5, 0, 1},
        {"inline step", 0x1030, 50, 3, 1},
        {"DBF loop", 0x1040, 4, 0, 1},
        {"DBF expiring", 0x1040, 0, 0, 1},
        {"calls", 0x1060, 0, 0, 1},
        {"tail step", 0x1080, 0, 0, 1},
        {"trap", 0x1090, 0, 0, 1},
        {"JSR at the page end", 0x1FFA, 0, 0, 1},
        {"straddling instruction", 0x3FFC, 0, 0, 1},
        {"word and long branches, register calls", 0x1100, 0, 0, 1},
        {"the same, other outcomes", 0x1100, 1, 0, 1},
        {"branches over one instruction", 0x1300, 0x12345679, 0x8000FFFF, 1},
        {"the same, other outcomes", 0x1300, 0xFFFFFFFE, 0x00017FFF, 1},
    };
    for (const Site& s : sites) {
        for (std::int64_t budget = 95; budget <= 180; ++budget) {
            SetUp();
            cpu_context.cpu_regs[0] = s.d0;
            cpu_context.cpu_regs[1] = s.d1;
            cpu_context.flag_not_z = s.not_z;
            main_cycle_budget = budget;
            const State before = save();
            const std::uint32_t t = slice(fx_edges_page_table, s.pc);
            const State translated = save();
            load(before);
            const std::uint32_t i = slice(nullptr, s.pc);
            ASSERT_EQ(t, i) << s.what << ", budget " << budget;
            ASSERT_EQ(differences(translated, save()), "") << s.what << ", budget " << budget;
        }
    }
}

// Branches over one register instruction, whichever way each goes: run to
// the end with ample budget from many starting values, translated and
// interpreted.
TEST_F(Edges, BranchesOverOneInstructionMatchTheInterpreter) {
    std::mt19937 rng(24);
    for (int n = 0; n < 300; ++n) {
        SetUp();
        for (int r = 0; r < 3; ++r) cpu_context.cpu_regs[r] = rng();
        cpu_context.cpu_regs[8] = 0x400800 + (rng() & 0xFC);
        std::memcpy(&cpu_context.flag_x,
                    std::array<std::uint32_t, 5>{std::uint32_t(rng()), std::uint32_t(rng()), std::uint32_t(rng()),
                                                 std::uint32_t(rng()), std::uint32_t(rng())}
                        .data(),
                    20);
        main_cycle_budget = 100 + 600 + std::int64_t(rng() % 200);
        const State before = save();
        const std::uint32_t t = slice(fx_edges_page_table, 0x1300);
        const State translated = save();
        load(before);
        const std::uint32_t i = slice(nullptr, 0x1300);
        ASSERT_EQ(t, i) << "run " << n;
        ASSERT_EQ(differences(translated, save()), "") << "run " << n;
    }
}

}  // namespace
