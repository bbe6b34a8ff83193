// Hand-written fixtures run translated and interpreted in lockstep.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/translator/lockstep.h"

TRANSLATED_FIXTURE(basics);
TRANSLATED_FIXTURE(straight);

namespace {

using lockstep::Rom;

TEST(TranslatorLockstep, BasicsRunsAsInterpreted) {
    const Rom rom{tr_basics_bin, tr_basics_bin_size, fx_basics_page_table};
    ASSERT_GT(fx_basics_native_instructions, 50u);
    lockstep::Run t = lockstep::run(rom, rom.table, 12);
    lockstep::Run i = lockstep::run(rom, nullptr, 12, &t);
    EXPECT_GT(t.slices.size(), 500u);
    EXPECT_GT(t.bus.size(), 0u);
    EXPECT_EQ(lockstep::compare(t, i), "");
}

// 98,304 instructions without a transfer, longer than the runaway bound:
// translated pages fall through into each other, the interpreter steps one
// at a time, and both end their slices at the same instructions.
TEST(TranslatorLockstep, AStraightRunPastTheRunawayBoundRunsAsInterpreted) {
    const Rom rom{tr_straight_bin, tr_straight_bin_size, fx_straight_page_table};
    ASSERT_GE(fx_straight_native_instructions, 98304u);
    lockstep::Run t = lockstep::run(rom, rom.table, 10);
    lockstep::Run i = lockstep::run(rom, nullptr, 10, &t);
    EXPECT_EQ(lockstep::compare(t, i), "");
    // The runs went round, past the bound each time, and took their interrupts.
    auto ram32 = [&](std::uint32_t a) {
        const std::uint8_t* p = t.ram.data() + (a & 0x1FFFF);
        return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
    };
    EXPECT_EQ(ram32(0x400100), 10u);
    EXPECT_EQ(ram32(0x400104), 10u);
    EXPECT_GT(t.slices.size(), 40u);
    // A coverage map keeps the dispatcher out of its own interpreter loop:
    // near the bound it steps one instruction at a time, to the same end.
    coverage_load("/nonexistent/coverage");  // only allocates the map
    ASSERT_NE(coverage_map, nullptr);
    lockstep::Run traced = lockstep::run(rom, rom.table, 10);
    std::free(coverage_map);
    coverage_map = nullptr;
    EXPECT_EQ(lockstep::compare(traced, i), "");
}

}  // namespace

TRANSLATED_FIXTURE(noise_1);
TRANSLATED_FIXTURE(noise_2);
TRANSLATED_FIXTURE(noise_3);
TRANSLATED_FIXTURE(noise_4);
TRANSLATED_FIXTURE(random_1);
TRANSLATED_FIXTURE(random_2);
TRANSLATED_FIXTURE(random_3);
TRANSLATED_FIXTURE(random_4);
TRANSLATED_FIXTURE(random_5);
TRANSLATED_FIXTURE(random_6);
TRANSLATED_FIXTURE(random_7);
TRANSLATED_FIXTURE(random_8);

namespace {

struct RandomCase {
    const char* name;
    lockstep::Rom rom;
};

void PrintTo(const RandomCase& c, std::ostream* os) { *os << c.name; }

class TranslatorRandom : public ::testing::TestWithParam<RandomCase> {};

TEST_P(TranslatorRandom, RunsAsInterpreted) {
    const lockstep::Rom& rom = GetParam().rom;
    lockstep::Run t = lockstep::run(rom, rom.table, 10);
    lockstep::Run i = lockstep::run(rom, nullptr, 10, &t);
    EXPECT_GT(t.slices.size(), 400u);
    EXPECT_GT(t.steps.size(), 100u) << "interpreted instructions met in the translated run";
    EXPECT_EQ(lockstep::compare(t, i), "");
    // The program did its rounds and took its interrupts.
    auto ram32 = [&](std::uint32_t a) {
        const std::uint8_t* p = t.ram.data() + (a & 0x1FFFF);
        return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
    };
    EXPECT_GE(ram32(0x400100), 10u) << "main loop rounds";
    EXPECT_GE(ram32(0x400104), 9u) << "level 2 interrupts";
    EXPECT_GT(t.bus.size(), 100u);
}

// Random bytes: the code runs from exception to exception, whatever the
// bytes decode to.
TEST(TranslatorLockstep, RandomBytesRunAsInterpreted) {
    for (const lockstep::Rom& rom : {lockstep::Rom{tr_noise_1_bin, tr_noise_1_bin_size, fx_noise_1_page_table},
                                     lockstep::Rom{tr_noise_2_bin, tr_noise_2_bin_size, fx_noise_2_page_table},
                                     lockstep::Rom{tr_noise_3_bin, tr_noise_3_bin_size, fx_noise_3_page_table},
                                     lockstep::Rom{tr_noise_4_bin, tr_noise_4_bin_size, fx_noise_4_page_table}}) {
        lockstep::Run t = lockstep::run(rom, rom.table, 6);
        lockstep::Run i = lockstep::run(rom, nullptr, 6, &t);
        EXPECT_EQ(lockstep::compare(t, i), "");
        // The handler ran again and again: the bytes were run, not one loop.
        const std::uint8_t* counter = t.ram.data() + 0x100;
        EXPECT_GT(std::uint32_t(counter[2]) << 8 | counter[3], 40u);
    }
}

#define RANDOM_CASE(n)                                                                            \
    RandomCase {                                                                                  \
        "seed_" #n, { tr_random_##n##_bin, tr_random_##n##_bin_size, fx_random_##n##_page_table } \
    }
INSTANTIATE_TEST_SUITE_P(Seeds, TranslatorRandom,
                         ::testing::Values(RANDOM_CASE(1), RANDOM_CASE(2), RANDOM_CASE(3), RANDOM_CASE(4),
                                           RANDOM_CASE(5), RANDOM_CASE(6), RANDOM_CASE(7), RANDOM_CASE(8)),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
