// Hand-written fixtures run translated and interpreted in lockstep.
#include <gtest/gtest.h>

#include "tests/translator/lockstep.h"

TRANSLATED_FIXTURE(basics);

namespace {

using lockstep::Rom;

TEST(TranslatorLockstep, BasicsRunsAsInterpreted) {
    const Rom rom{tr_basics_bin, tr_basics_bin_size, fx_basics_page_table};
    ASSERT_GT(fx_basics_native_instructions, 50u);
    lockstep::Run t = lockstep::run(rom, rom.table, 12);
    lockstep::Run i = lockstep::run(rom, nullptr, 12);
    EXPECT_GT(t.slices.size(), 500u);
    EXPECT_GT(t.bus.size(), 0u);
    EXPECT_EQ(lockstep::compare(t, i), "");
}

}  // namespace
