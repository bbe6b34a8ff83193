// Every instruction word the interpreter accepts, decoded by the translator
// and run by the interpreter: the lengths agree, with brief and full index
// extension words. Control transfers and words that raise an exception
// leave no length to compare and are skipped.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "board/board.h"
#include "board/memory.h"
#include "board/runtime.h"
#include "tools/translator/decode.h"

namespace {

constexpr std::uint32_t BASE = 0x1000;
constexpr std::uint32_t SENTINEL = 0x100000;  // every exception vector points here

void put16(std::uint32_t a, std::uint32_t v) {
    program_rom[a] = std::uint8_t(v >> 8);
    program_rom[a + 1] = std::uint8_t(v);
}

// A ROM of words that holds its bytes, for a decode while it lives.
struct WordRom {
    std::vector<std::uint8_t> bytes;
    operator zkt::Rom() const { return {bytes.data(), std::uint32_t(bytes.size())}; }
};

// The words big-endian from address 0.
WordRom rom_of(const std::vector<std::uint16_t>& words) {
    WordRom rom;
    for (std::uint16_t w : words) {
        rom.bytes.push_back(std::uint8_t(w >> 8));
        rom.bytes.push_back(std::uint8_t(w));
    }
    return rom;
}

struct Mismatch {
    std::uint32_t word, decoded, interpreted;
};

// Lengths disagreeing for extension words all equal to `ext`.
std::vector<Mismatch> sweep(std::uint32_t ext, int& compared) {
    core_init_once();
    dispatch_install_table(nullptr);
    board_reset();
    std::memset(program_rom, 0, 0x20000);
    for (std::uint32_t v = 0; v < 256; ++v) {
        put16(4 * v, SENTINEL >> 16);
        put16(4 * v + 2, SENTINEL & 0xFFFF);
    }
    cpu_context.supervisor = 4;
    cpu_context.int_mask = 0x700;
    cpu_context.vbr = 0;
    for (int r = 0; r < 8; ++r) cpu_context.cpu_regs[r] = 3;  // nonzero divisors
    cpu_context.cpu_regs[7] = 0x1000;                         // the index register of `ext`
    for (int r = 8; r < 16; ++r) cpu_context.cpu_regs[r] = 0x408000 + 0x800 * (r - 8);
    cpu_record image;
    cpu_save_context(&image);
    const std::uint8_t* rom_bytes = program_rom;
    zkt::Rom rom{rom_bytes, 0x200000};
    std::vector<Mismatch> out;
    compared = 0;
    for (std::uint32_t w = 0; w < 0x10000; ++w) {
        if (zkt::illegal_word(w)) continue;
        put16(BASE, w);
        for (std::uint32_t k = 1; k < 8; ++k) put16(BASE + 2 * k, ext);
        const zkt::Insn in = zkt::decode(rom, BASE);
        // Coprocessor words stop the code: the interpreter runs them.
        if (in.len == 0) {
            if ((w >> 12) != 0xF) out.push_back({w, 0, 0});
            continue;
        }
        const bool straight = in.flow == zkt::Flow::next && in.step != zkt::Step::tail_end;
        if (!straight) continue;
        cpu_load_context(&image);
        main_cycles = 0;
        main_cycle_budget = 1 << 30;
        dispatch_step(BASE, 0);
        const std::uint32_t pc = cpu_context.pc & PC_MASK;
        if (pc == SENTINEL || pc <= BASE || pc > BASE + 16) continue;  // an exception, or a jump
        ++compared;
        if (pc - BASE != in.len) out.push_back({w, in.len, pc - BASE});
    }
    board_reset();
    return out;
}

TEST(TranslatorDecode, LengthsAgreeWithTheInterpreter) {
    // 0x7000: brief index through D7, far displacements and addresses;
    // 0x7130: the full format with a long base displacement.
    for (std::uint32_t ext : {0x7000u, 0x7130u}) {
        int compared = 0;
        const std::vector<Mismatch> bad = sweep(ext, compared);
        EXPECT_GT(compared, 30000) << std::hex << ext;
        for (size_t i = 0; i < bad.size() && i < 20; ++i)
            ADD_FAILURE() << std::hex << "ext " << ext << ": word " << bad[i].word << " decoded " << bad[i].decoded
                          << " bytes, interpreted " << bad[i].interpreted;
        EXPECT_EQ(bad.size(), 0u) << std::hex << "ext " << ext;
    }
}

// The decision after decoding: what each instruction is, and the rule that
// leaves it to the interpreter or lets translated code carry it out.
TEST(TranslatorDecide, EachInstructionKeepsItsNameAndGetsItsRule) {
    core_init_once();
    struct Case {
        std::vector<std::uint16_t> words;
        zkt::Rule rule;
        const char* name;
    };
    const Case cases[] = {
        {{0xE288}, zkt::Rule::native, "LSR"},                                    // lsr.l #1,d0
        {{0xE1D0}, zkt::Rule::native, "ASL"},                                    // asl.w (a0)
        {{0xE7F8, 0x1000}, zkt::Rule::native, "ROL"},                            // rol.w (0x1000).w
        {{0xE390}, zkt::Rule::reads_x, "ROXL"},                                  // roxl.l #1,d0
        {{0xE4D0}, zkt::Rule::reads_x, "ROXR"},                                  // roxr.w (a0)
        {{0xE3A8}, zkt::Rule::no_native_form, "shift or rotate by a register"},  // lsl.l d1,d0
        {{0xD181}, zkt::Rule::reads_x, "ADDX"},                                  // addx.l d1,d0
        {{0x80C1}, zkt::Rule::division, "DIVU.W"},                               // divu.w d1,d0
        {{0x46FC, 0x2000}, zkt::Rule::system, "MOVE to SR"},                     // move.w #0x2000,sr
        {{0x4E4F}, zkt::Rule::system, "TRAP"},                                   // trap #15
        {{0x0C7A, 0x0000, 0x0010}, zkt::Rule::native, "CMPI"},                   // cmpi.w #0,(16,pc)
        {{0x4AFC}, zkt::Rule::unknown_encoding, "word 4AFC"},                    // illegal
    };
    for (const Case& c : cases) {
        const zkt::Insn in = zkt::decode(rom_of(c.words), 0);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(in.rule, c.rule) << zkt::rule_text(in.rule);
        EXPECT_EQ(zkt::name_of(in), c.name);
        EXPECT_EQ(in.op == zkt::Op::interp, c.rule != zkt::Rule::native);
    }
}

// How each instruction is handed over: inline unless the board ends a block
// after it, ending the code where it never returns; a manifest's form
// changes the form but never lets code run on after an instruction that
// does not return.
TEST(TranslatorDecide, HandOverFollowsBlockEndsReturnsAndTheManifest) {
    core_init_once();
    using zkt::Step;
    struct Case {
        std::vector<std::uint16_t> words;
        Step decided, as_inline, as_tail;
    };
    const Case cases[] = {
        {{0x7001}, Step::none, Step::inline_step, Step::tail_step},               // moveq #1,d0 (native)
        {{0x80C1}, Step::inline_step, Step::inline_step, Step::tail_step},        // divu.w d1,d0
        {{0x4E4F}, Step::tail_step, Step::inline_step, Step::tail_step},          // trap #15
        {{0x46FC, 0x2000}, Step::tail_step, Step::inline_step, Step::tail_step},  // move.w #0x2000,sr
        {{0x4E73}, Step::tail_end, Step::tail_end, Step::tail_end},               // rte
        {{0x4E74, 0x0004}, Step::tail_end, Step::tail_end, Step::tail_end},       // rtd #4
        {{0x4E75}, Step::none, Step::tail_end, Step::tail_end},                   // rts (native)
        {{0x6000, 0x0010}, Step::none, Step::tail_end, Step::tail_end},           // bra.w (native)
        {{0x6700, 0x0010}, Step::none, Step::inline_step, Step::tail_step},       // beq.w (native)
        {{0x4AFC}, Step::tail_end, Step::tail_end, Step::tail_end},               // illegal
    };
    for (const Case& c : cases) {
        const zkt::Insn in = zkt::decode(rom_of(c.words), 0);
        SCOPED_TRACE(zkt::describe(in));
        EXPECT_EQ(in.step, c.decided);
        if (in.len == 0) continue;  // a manifest cannot hand over a refused word
        for (const auto& [form, want] : {std::pair{"inline", c.as_inline}, std::pair{"tail", c.as_tail}}) {
            zkt::Insn x = in;
            zkt::hand_over(x, zkt::step_of_form(form));
            EXPECT_EQ(x.step, want) << form;
            EXPECT_EQ(x.op, zkt::Op::interp) << form;
            EXPECT_EQ(x.rule, in.rule == zkt::Rule::native ? zkt::Rule::listed : in.rule) << form;
        }
    }
}

}  // namespace
