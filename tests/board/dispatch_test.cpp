// Dispatcher contract with fake page functions, the per-opcode tables,
// the main processor's interrupt entry and the slice scheduler.
#include <cstdlib>
#include <vector>

#include "board_fixture.h"

BOARD_PROGRAM(native_routine);

namespace {

constexpr std::uint32_t IRQ2_HANDLER = 0x1000;
constexpr std::uint32_t IRQ3_HANDLER = 0x1100;
constexpr std::uint32_t IRQ7_HANDLER = 0x1200;
constexpr std::uint32_t VECTOR15_HANDLER = 0x1300;
constexpr std::uint32_t ISP = 0x41F000, MSP = 0x41E000, USP = 0x41D000;

page_fn fake_table[PAGE_COUNT];

// A board whose ROM holds only vectors; the test drives the context.
class BoardDispatch : public ::testing::Test {
protected:
    void SetUp() override {
        core_init_once();
        std::memset(program_rom, 0, sizeof program_rom);
        set_rom32(0, ISP);
        set_rom32(4, 0x400);
        set_rom32(0x3C, VECTOR15_HANDLER);
        set_rom32(0x68, IRQ2_HANDLER);
        set_rom32(0x6C, IRQ3_HANDLER);
        set_rom32(0x7C, IRQ7_HANDLER);  // level 1 (0x64) is left at 0
        std::fill(std::begin(fake_table), std::end(fake_table), nullptr);
        dispatch_install_table(fake_table);
        board_reset();
        main_cycles = 0;
    }
    void TearDown() override { dispatch_install_table(nullptr); }
};

TEST_F(BoardDispatch, OpcodeTablesMarkBlockAndSliceEnds) {
    struct Case {
        std::uint16_t word;
        int block, slice;
    } cases[] = {
        {0x6000, 1, 0}, {0x67FE, 1, 0}, {0x6100, 1, 0}, {0x51C8, 1, 0}, {0x57CF, 1, 0}, {0x4E90, 1, 0}, {0x4EF9, 1, 0},
        {0x4E70, 1, 0}, {0x4E72, 1, 1}, {0x4E73, 1, 1}, {0x4E74, 1, 0}, {0x4E75, 1, 0}, {0x4E76, 1, 0}, {0x4E77, 1, 1},
        {0x4E40, 1, 0}, {0x4E4F, 1, 0}, {0x50FA, 1, 0}, {0x50FB, 1, 0}, {0x50FC, 1, 0}, {0x50F8, 0, 0}, {0x50F9, 0, 0},
        {0x51FA, 0, 0}, {0x46C0, 1, 1}, {0x46FC, 1, 1}, {0x007C, 1, 1}, {0x027C, 1, 1}, {0x0A7C, 1, 1}, {0x4E71, 0, 0},
        {0x7000, 0, 0}, {0x44FC, 0, 0}, {0x40C0, 0, 0}, {0x003C, 0, 0}, {0x4E50, 0, 0}, {0x4EB9, 1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(block_end_opcodes[c.word], c.block) << std::hex << c.word;
        EXPECT_EQ(slice_end_opcodes[c.word], c.slice) << std::hex << c.word;
    }
}

TEST_F(BoardDispatch, TableInstallationAndTranslationRecords) {
    EXPECT_EQ(edition_translation(2), nullptr);
    EXPECT_EQ(edition_translation(-1), nullptr);
    ASSERT_NE(edition_translation(0), nullptr);
    EXPECT_EQ(edition_translation(0)->table, orig_page_table);
    EXPECT_EQ(edition_translation(1)->table, extra_page_table);
    EXPECT_EQ(edition_translation(1)->native_instructions, 0u);
    dispatch_install_table(nullptr);
    EXPECT_EQ(active_page_table, empty_page_table);
    fake_table[3] = [](std::uint32_t pc) { return pc; };
    dispatch_install_table(fake_table);
    EXPECT_EQ(dispatch_has_page(0x006000), 1);
    EXPECT_EQ(dispatch_has_page(0x007FFE), 1);
    EXPECT_EQ(dispatch_has_page(0x008000), 0);
}

struct IrqCase {
    const char* name;
    std::uint32_t pending;
    std::uint32_t mask;
    std::uint32_t stop_state;
    std::uint32_t supervisor, master;
    int taken;             // level, 0 none
    std::uint32_t target;  // new pc when taken
};

TEST_F(BoardDispatch, InterruptEntry) {
    const IrqCase cases[] = {
        {"level 2 from user mode", 1u << 2, 0, 0, 0, 0, 2, IRQ2_HANDLER},
        {"highest pending wins", 1u << 2 | 1u << 3, 0, 0, 4, 0, 3, IRQ3_HANDLER},
        {"equal to the mask", 1u << 3, 3, 0, 4, 0, 0, 0},
        {"level 7 is masked by 7", 1u << 7, 7, 0, 4, 0, 0, 0},
        {"level 7 above mask 6", 1u << 7, 6, 0, 4, 0, 7, IRQ7_HANDLER},
        {"vector 0 falls back to 15", 1u << 1, 0, 0, 4, 0, 1, VECTOR15_HANDLER},
        {"wakes a stopped processor", 1u << 2, 1, 1, 4, 0, 2, IRQ2_HANDLER},
        {"a halted processor stays halted", 1u << 2, 0, 2, 4, 0, 0, 0},
        {"none pending", 0, 0, 0, 4, 0, 0, 0},
    };
    for (const IrqCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        cpu_record& x = cpu_context;
        x.supervisor = c.supervisor;
        x.master = c.master;
        x.stack_ptrs[0] = USP;
        x.stack_ptrs[4] = ISP;
        x.stack_ptrs[6] = MSP;
        x.cpu_regs[15] = c.supervisor ? ISP : USP;
        x.int_mask = c.mask << 8;
        x.stop_state = c.stop_state;
        x.pc = 0x000456;
        x.flag_x = 0x100;  // X, N, Z and C set, V clear
        x.flag_n = 0x80;
        x.flag_not_z = 0;
        x.flag_v = 0;
        x.flag_c = 0x100;
        const std::uint32_t sr = c.supervisor << 11 | c.mask << 8 | 0x1D;
        EXPECT_EQ(assemble_sr(), sr);
        pending_irqs = c.pending;
        block_start = 0;
        main_irq_take();
        if (!c.taken) {
            EXPECT_EQ(pending_irqs, c.pending);
            EXPECT_EQ(x.pc, 0x000456u);
            EXPECT_EQ(main_cycles, 0);
            EXPECT_EQ(x.stop_state, c.stop_state);
            EXPECT_EQ(block_start, c.stop_state == 2 ? 1 : 0);
            continue;
        }
        const std::uint32_t vector = 24 + std::uint32_t(c.taken);
        EXPECT_EQ(pending_irqs, c.pending & ~(1u << c.taken));
        EXPECT_EQ(x.pc, c.target);
        EXPECT_EQ(x.int_mask, std::uint32_t(c.taken) << 8);
        EXPECT_EQ(x.supervisor, 4u);
        EXPECT_EQ(x.stop_state, 0u);
        EXPECT_EQ(main_cycles, 30);
        EXPECT_EQ(block_start, 1);
        if (!c.supervisor) {
            EXPECT_EQ(x.stack_ptrs[0], USP);
        }
        EXPECT_EQ(x.cpu_regs[15], ISP - 8);
        EXPECT_EQ(ram16(ISP - 8), sr);
        EXPECT_EQ(ram32(ISP - 6), 0x000456u);
        EXPECT_EQ(ram16(ISP - 2), vector * 4);
    }
}

TEST_F(BoardDispatch, InterruptFromTheMasterStateLeavesAThrowawayFrame) {
    cpu_record& x = cpu_context;
    x.supervisor = 4;
    x.master = 2;
    x.stack_ptrs[4] = ISP;
    x.cpu_regs[15] = MSP;  // active: master stack
    x.int_mask = 0x200;
    x.flag_x = x.flag_n = x.flag_v = x.flag_c = 0;
    x.flag_not_z = 1;
    x.pc = 0x000480;
    pending_irqs = 1u << 3;
    main_irq_take();
    const std::uint32_t sr = 0x3200;
    // Format-0 frame on the master stack, the throwaway one on the interrupt stack.
    EXPECT_EQ(x.stack_ptrs[6], MSP - 8);
    EXPECT_EQ(ram16(MSP - 8), sr);
    EXPECT_EQ(ram32(MSP - 6), 0x000480u);
    EXPECT_EQ(ram16(MSP - 2), 27u * 4);
    EXPECT_EQ(x.master, 0u);
    EXPECT_EQ(x.cpu_regs[15], ISP - 8);
    EXPECT_EQ(ram16(ISP - 8), sr | 0x2000);
    EXPECT_EQ(ram32(ISP - 6), 0x000480u);
    EXPECT_EQ(ram16(ISP - 2), 0x1000u | 27u * 4);
    EXPECT_EQ(x.pc, IRQ3_HANDLER);
    EXPECT_EQ(x.int_mask, 0x300u);
}

// ---- Slices seen from a fake page ------------------------------------------

struct Call {
    std::uint32_t pc;
    std::int64_t cycles, budget;
};
std::vector<Call> calls;
std::int64_t tick = 100;

// Pretends to return from an interrupt handler: pops the format-0 frame.
std::uint32_t fake_rte() {
    cpu_record& x = cpu_context;
    std::uint32_t sr = ram16(x.cpu_regs[15]);
    std::uint32_t pc = ram32(x.cpu_regs[15] + 2);
    x.cpu_regs[15] += 8;
    x.int_mask = sr & 0x700;
    return pc | PC_CHECKPOINT;
}

std::uint32_t ticking_page(std::uint32_t pc) {
    calls.push_back({pc, main_cycles, main_cycle_budget});
    if (pc == IRQ2_HANDLER || pc == IRQ3_HANDLER) return fake_rte();
    main_cycles += tick;
    return pc | PC_CHECKPOINT;
}

TEST_F(BoardDispatch, FramesRunInSlicesWithInterruptsAtTheirPoints) {
    fake_table[0] = ticking_page;
    cpu_context.int_mask = 0;
    calls.clear();
    tick = 100;
    board_run_frame(0);
    ASSERT_GE(calls.size(), 2u);
    // Level 2 at once: 30 cycles of interrupt entry.
    EXPECT_EQ(calls[0].pc, IRQ2_HANDLER);
    EXPECT_EQ(calls[0].cycles, 30);
    EXPECT_EQ(calls[0].budget, 4096);
    std::vector<std::int64_t> budgets;
    std::int64_t irq3_at = -1;
    for (const Call& c : calls) {
        if (budgets.empty() || budgets.back() != c.budget) budgets.push_back(c.budget);
        if (c.pc == IRQ3_HANDLER) irq3_at = c.cycles;
    }
    // Level 3 comes at the first slice end past 10000 cycles (10030), then
    // costs its 30 cycles of entry.
    EXPECT_EQ(irq3_at, 10060);
    std::vector<std::int64_t> expect = {4096, 8192, 10000};
    for (std::int64_t b = 12288; b < 271445; b += 4096) expect.push_back(b);
    expect.push_back(271445);
    EXPECT_EQ(budgets, expect);
    // The overshoot of the last slice carries into the next frame.
    EXPECT_EQ(main_cycles, 271460 - 271445);
    EXPECT_EQ(frame_count, 1);

    calls.clear();
    board_run_frame(0);
    EXPECT_EQ(calls[0].cycles, 15 + 30);
    EXPECT_EQ(calls[0].budget, 4096);

    // A carried count past a sync point starts the frame at the next one.
    main_cycles = 5000;
    calls.clear();
    board_run_frame(0);
    EXPECT_EQ(calls[0].budget, 8192);
}

int call_index;
std::uint32_t sparse_checkpoints(std::uint32_t pc) {
    calls.push_back({pc, main_cycles, main_cycle_budget});
    main_cycles += 1000;
    return pc | (++call_index % 8 == 0 ? PC_CHECKPOINT : 0);
}

TEST_F(BoardDispatch, ResultsWithoutCheckpointAreFollowedPastTheBudget) {
    fake_table[0] = sparse_checkpoints;
    calls.clear();
    call_index = 0;
    board_run_frame(0);  // interrupts stay masked (mask 7 after reset)
    int spent = 0;
    for (std::size_t i = 1; i < calls.size(); ++i) {
        if (calls[i].cycles >= calls[i].budget) ++spent;
        if (calls[i].budget != calls[i - 1].budget) {
            EXPECT_EQ(i % 8, 0u) << i;  // only after a checkpoint
        }
    }
    EXPECT_GT(spent, 0);
    EXPECT_EQ(calls.size() % 8, 0u);
}

// Page 0 leaves one instruction to the interpreter and hands the page at
// 0x2000, which has no function, an address to run.
std::uint32_t handing_page(std::uint32_t pc) {
    calls.push_back({pc, main_cycles, main_cycle_budget});
    if (pc == 0x400) {
        std::uint32_t r = dispatch_step(pc, 0);  // moveq #7,d1
        EXPECT_EQ(r, 0x402u);
        return 0x2000 | PC_CHECKPOINT;
    }
    return dispatch_step(pc, 1);
}

TEST_F(BoardDispatch, UnknownEntriesRunInTheInterpreterOneInstructionAtATime) {
    // 0x400: moveq #7,d1 / 0x2000: moveq #5,d0; addq.l #1,d2; jmp (0x400).l
    const std::uint8_t page0[] = {0x72, 0x07};
    const std::uint8_t page1[] = {0x70, 0x05, 0x52, 0x82, 0x4E, 0xF9, 0x00, 0x00, 0x04, 0x00};
    std::memcpy(program_rom + 0x400, page0, sizeof page0);
    std::memcpy(program_rom + 0x2000, page1, sizeof page1);
    fake_table[0] = handing_page;
    coverage_load("/nonexistent/coverage");  // only allocates the map
    ASSERT_NE(coverage_map, nullptr);
    std::memset(coverage_map, 0, 0x800000);
    calls.clear();
    board_run_frame(0);
    EXPECT_EQ(cpu_context.cpu_regs[0], 5u);
    EXPECT_EQ(cpu_context.cpu_regs[1], 7u);
    EXPECT_GT(cpu_context.cpu_regs[2], 1000u);
    EXPECT_EQ(coverage_map[0x2000 >> 1], 1);  // flag 1 from the dispatcher
    EXPECT_EQ(coverage_map[0x2002 >> 1], 1);
    EXPECT_EQ(coverage_map[0x400 >> 1], 0);  // flag 0 from the page
    // Every call to page 0 came back through the JMP.
    for (const Call& c : calls) EXPECT_EQ(c.pc, 0x400u);
}

// The routine at 0x2000 done natively: move.l (a0),d0; addq.l #3,d0;
// move.l d0,(a0)+; rts.
std::uint32_t native_routine_page(std::uint32_t pc) {
    if (pc != 0x2000) return dispatch_step(pc, 1);
    cpu_record& x = cpu_context;
    std::uint32_t& a0 = x.cpu_regs[8];
    std::uint32_t& sp = x.cpu_regs[15];
    std::uint32_t v = bus_read32(a0);
    std::uint32_t r = v + 3;
    bus_write32(a0, r);
    a0 += 4;
    x.cpu_regs[0] = r;
    x.flag_x = r < v ? 0x100 : 0;
    x.flag_n = r >> 24;
    x.flag_not_z = r;
    x.flag_v = 0;
    x.flag_c = 0;
    std::uint32_t ret = bus_read32(sp);
    sp += 4;
    for (std::uint32_t w : {0x2010u, 0x5680u, 0x20C0u, 0x4E75u}) main_cycles += x.cycle_column[w];
    return ret | PC_CHECKPOINT;
}

struct MachineState {
    std::uint32_t regs[16];
    std::uint32_t sr, pc, stop;
    std::vector<std::uint8_t> ram;
    bool operator==(const MachineState&) const = default;
};

MachineState run_routine(page_fn* table) {
    boot_program(board_native_routine_bin, board_native_routine_bin_size);
    dispatch_install_table(table);
    for (int i = 0; i < 100; ++i) set_ram32(0x400100 + 4 * i, i == 7 ? 0xFFFFFFFE : 0x7FFFFFFEu + i * 0x01010101u);
    board_run_frame(0);
    board_run_frame(0);
    MachineState m;
    std::memcpy(m.regs, cpu_context.cpu_regs, sizeof m.regs);
    m.sr = assemble_sr();
    m.pc = cpu_context.pc;
    m.stop = cpu_context.stop_state;
    m.ram.assign(main_ram, main_ram + sizeof main_ram);
    return m;
}

TEST_F(BoardDispatch, ANativePageLeavesTheSameStateAsTheInterpreter) {
    MachineState interpreted = run_routine(nullptr);
    fake_table[1] = native_routine_page;
    MachineState native = run_routine(fake_table);
    EXPECT_EQ(interpreted.stop, 1u);
    EXPECT_EQ(interpreted.regs[8], 0x400100u + 400);
    EXPECT_EQ(ram32(0x400100 + 4 * 7), 1u);
    EXPECT_TRUE(interpreted == native);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(interpreted.regs[i], native.regs[i]) << i;
    EXPECT_EQ(interpreted.sr, native.sr);
    EXPECT_EQ(interpreted.pc, native.pc);
}

// A page function that runs each of its instructions through dispatch_step.
std::uint32_t stepping_page(std::uint32_t pc) {
    calls.push_back({pc, main_cycles, main_cycle_budget});
    return dispatch_step(pc, 1);
}

struct LoopRun {
    std::vector<std::int64_t> call_cycles, call_budgets;
    std::vector<std::uint32_t> call_pcs;
    std::uint32_t regs[16], sr, pc;
    std::int64_t cycles;
    bool operator==(const LoopRun&) const = default;
};

LoopRun run_three_frames() {
    board_reset();
    main_cycles = 0;
    calls.clear();
    for (int i = 0; i < 3; ++i) board_run_frame(0);
    LoopRun r;
    for (const Call& c : calls) {
        r.call_pcs.push_back(c.pc);
        r.call_cycles.push_back(c.cycles);
        r.call_budgets.push_back(c.budget);
    }
    std::memcpy(r.regs, cpu_context.cpu_regs, sizeof r.regs);
    r.sr = assemble_sr();
    r.pc = cpu_context.pc;
    r.cycles = main_cycles;
    return r;
}

// With no diagnostic on, the dispatcher runs interpreted code in a loop of
// its own; it must take every step, slice end, STOP, runaway checkpoint and
// hand-over to a page function exactly as one dispatch_step at a time does
// (which a coverage map forces), whether or not the table has any page.
TEST_F(BoardDispatch, ItsOwnInterpreterLoopStepsAsDispatchStepDoes) {
    auto put = [](std::uint32_t at, std::initializer_list<std::uint16_t> ws) {
        for (std::uint16_t w : ws) {
            program_rom[at++] = std::uint8_t(w >> 8);
            program_rom[at++] = std::uint8_t(w);
        }
    };
    put(0x400, {0x46FC, 0x2000, 0x4EF9, 0x0001, 0x0000});  // move.w #$2000,sr; jmp $10000
    std::uint32_t at = 0x10000;
    for (int i = 0; i < 70000; ++i, at += 2) put(at, {0x5282});  // addq.l #1,d2: past the runaway count
    // jsr $40000 (a page with a function) twice, the second time with the
    // slice's budget left; stop #$2000; jmp $10000
    put(at, {0x4EB9, 0x0004, 0x0000, 0x4EB9, 0x0004, 0x0000, 0x4E72, 0x2000, 0x4EF9, 0x0001, 0x0000});
    put(0x40000, {0x5285, 0x4E75});               // addq.l #1,d5; rts
    put(IRQ2_HANDLER, {0x5283, 0x2E02, 0x4E73});  // addq.l #1,d3; move.l d2,d7; rte
    put(IRQ3_HANDLER, {0x5284, 0x2C02, 0x4E73});  // addq.l #1,d4; move.l d2,d6; rte

    for (page_fn page : {stepping_page, page_fn(nullptr)}) {
        SCOPED_TRACE(page ? "with a page function" : "with no page in the table");
        fake_table[0x40000 >> PAGE_SHIFT] = page;
        std::uint8_t* map = coverage_map;
        coverage_map = nullptr;
        LoopRun own = run_three_frames();
        coverage_load("/nonexistent/coverage");  // only allocates the map
        ASSERT_NE(coverage_map, nullptr);
        LoopRun single = run_three_frames();
        std::free(coverage_map);
        coverage_map = map;

        EXPECT_GE(own.regs[2], 3 * 70000u);  // the straight run every frame
        EXPECT_EQ(own.regs[3], 3u);          // and both interrupts
        EXPECT_EQ(own.regs[4], 3u);
        EXPECT_EQ(own.regs[5], 6u);
        EXPECT_EQ(own.call_pcs.size(), page ? 12u : 0u);
        EXPECT_TRUE(own == single);
        EXPECT_EQ(own.call_cycles, single.call_cycles);
        EXPECT_EQ(own.cycles, single.cycles);
    }
}

bool bus_error_raised;
std::uint32_t faulting_page(std::uint32_t pc) {
    calls.push_back({pc, main_cycles, main_cycle_budget});
    main_cycles += 100;
    if (pc == 0x400 && !bus_error_raised) {
        bus_error_raised = true;
        cpu_context.prev_pc = pc;
        cpu_context.pc = pc + 2;
        cpu_bus_error();  // does not return
    }
    return pc | PC_CHECKPOINT;
}

TEST_F(BoardDispatch, ABusErrorRaisedInsideAStepResumesAtItsHandler) {
    set_rom32(0x08, 0x1400);
    fake_table[0] = faulting_page;
    calls.clear();
    bus_error_raised = false;
    board_run_frame(0);
    ASSERT_TRUE(bus_error_raised);
    bool reached = false;
    for (const Call& c : calls) reached = reached || c.pc == 0x1400;
    EXPECT_TRUE(reached);
    EXPECT_EQ(calls.back().pc, 0x1400u);  // and the frame ran on there
    EXPECT_GE(main_cycles, 0);
    EXPECT_LT(main_cycles, 200);
}

}  // namespace
