// Every native form has its proof: some site of the per-instruction sweep,
// which compares each site's step whole against the interpreter, is decided
// native in that form, as the translator decides it when it builds the
// sweep's pages. The other test programs reach forms by chance, so they do
// not count.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "board/runtime.h"

#include "tests/translator/lockstep.h"
#include "tools/translator/forms.h"
#include "tools/translator/program.h"

TRANSLATED_FIXTURE(sweep);

namespace {

zkt::Program discovered(const unsigned char* bin, std::size_t size) {
    zkt::Program p;
    p.rom = {bin, zkt::u32(size)};
    p.opt.prefix = "t";
    zkt::discover(p);
    return p;
}

TEST(TranslatorForms, EveryNativeFormIsReachedByASiteOfTheSweep) {
    const zkt::Program p = discovered(tr_sweep_bin, tr_sweep_bin_size);
    int sites[std::size(zkt::forms) + 1] = {};
    for (const auto& [pc, in] : p.insns) sites[int(in.op)] += 1;
    for (const zkt::Form& f : zkt::forms)
        EXPECT_GT(sites[int(f.op)], 0) << "no site proves the native form " << int(f.op) << " ("
                                       << (f.mnemonic ? f.mnemonic : "a shift") << ")";
}

// A site the walk does not reach runs interpreted both ways and proves
// nothing: the code found goes on to the sweep's last word, its RTS.
TEST(TranslatorForms, TheSweepIsCodeToItsEnd) {
    const zkt::Program p = discovered(tr_sweep_bin, tr_sweep_bin_size);
    ASSERT_FALSE(p.insns.empty());
    const zkt::Insn& last = p.insns.rbegin()->second;
    EXPECT_EQ(last.op, zkt::Op::rts);
    EXPECT_EQ(last.pc + last.len, tr_sweep_bin_size);
}

using m68k::mode_set;

// Each native form's operand modes as the interpreter's opcode table has
// them: every word the table accepts, decoded, by form and size, with the
// destination's modes apart by whether the source is an immediate. The
// decoder gives (A7)+ and -(A7) as (An)+ and -(An).
struct TableModes {
    mode_set src = 0, dst[2] = {};
};
std::map<std::pair<zkt::Op, int>, TableModes> table_modes() {
    core_init_once();
    std::map<std::pair<zkt::Op, int>, TableModes> modes;
    unsigned char bytes[16] = {};  // zero extension words: brief indexes
    for (std::uint32_t w = 0; w < 0x10000; ++w) {
        bytes[0] = std::uint8_t(w >> 8);
        bytes[1] = std::uint8_t(w);
        const zkt::Insn in = zkt::decode_form({bytes, sizeof bytes}, 0);
        if (in.len == 0 || in.form == zkt::Op::interp) continue;
        TableModes& m = modes[{in.form, in.size}];
        if (in.src.present) m.src |= 1u << int(in.src.mode);
        if (in.dst.present) m.dst[in.src.present && in.src.mode == zkt::Mode::imm] |= 1u << int(in.dst.mode);
    }
    return modes;
}

std::string mode_names(mode_set s) {
    static const char* const names[] = {"Dn",      "An",    "(An)",  "(An)+",   "-(An)",   "d16(An)",
                                        "(An,Xn)", "abs.W", "abs.L", "d16(PC)", "(PC,Xn)", "#imm"};
    std::string t;
    for (int m = 0; m < int(std::size(names)); ++m)
        if ((s >> m) & 1) t += std::string(t.empty() ? "" : " ") + names[m];
    return t.empty() ? "none" : t;
}

// A row carries out exactly the modes the interpreter accepts for its form:
// none that the processor refuses (which only the table's refusal of the
// word kept from running), none of its own left to the interpreter.
TEST(TranslatorForms, EachRowTakesTheModesTheInterpretersTableTakes) {
    const mode_set a7_bytes = m68k::modes_of<m68k::M::postinc7, m68k::M::predec7>;
    for (const auto& [key, table] : table_modes()) {
        const auto& [op, size] = key;
        const zkt::Form& f = zkt::form_of(op);
        const auto check = [&, size = size](const char* operand, mode_set row, mode_set accepted) {
            if (!accepted) return;  // the form has no such operand
            row = m68k::ea::for_size(row, size) & ~a7_bytes;
            EXPECT_EQ(row, accepted) << (f.mnemonic ? f.mnemonic : "a shift") << " (size " << size << "), " << operand
                                     << ": the row takes " << mode_names(row & ~accepted)
                                     << " that the interpreter refuses and leaves " << mode_names(accepted & ~row);
        };
        check("source", f.src, table.src);
        check("destination", f.dst, table.dst[0]);
        check("destination after an immediate", f.dst_after_imm, table.dst[1]);
    }
}

}  // namespace
