// Every native form has its proof: some site of the per-instruction sweep,
// which compares each site's step whole against the interpreter, is decided
// native in that form, as the translator decides it when it builds the
// sweep's pages. The other test programs reach forms by chance, so they do
// not count.
#include <gtest/gtest.h>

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

}  // namespace
