// Census over all 65536 words: which row each word takes, and what every
// model makes of it.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>

#include "dasm_test_support.h"

namespace {

int row_of(dasm_text_routine r) {
    dasm_build_table();
    for (int i = 0; i < DASM_ROW_COUNT; ++i)
        if (dasm_opcode_table[i].text == r) return i;
    return -1;
}

TEST(dasm_census, TableHasAllRowsAndATerminator) {
    dasm_build_table();
    for (int i = 0; i < DASM_ROW_COUNT; ++i) EXPECT_NE(dasm_opcode_table[i].text, nullptr) << "row " << i;
    EXPECT_EQ(dasm_opcode_table[DASM_ROW_COUNT].text, nullptr);
}

TEST(dasm_census, WordsPerRowMatchTheFixedFigures) {
    dasm_build_table();
    int per_row[DASM_ROW_COUNT] = {};
    int no_row = 0;
    for (u32 op = 0; op < 0x10000; ++op) {
        u16 r = dasm_dispatch_row[op];
        if (r == DASM_NO_ROW) {
            ++no_row;
            EXPECT_EQ(dasm_dispatch[op], dasm_illegal);
        } else {
            ASSERT_LT(r, DASM_ROW_COUNT);
            ++per_row[r];
            EXPECT_EQ(dasm_dispatch[op], dasm_opcode_table[r].text);
        }
    }
    int illegal_words = 0, line_a = 0, line_f = 0;
    for (u32 op = 0; op < 0x10000; ++op) {
        illegal_words += dasm_dispatch[op] == dasm_illegal;
        line_a += dasm_dispatch[op] == dasm_line_a;
        line_f += dasm_dispatch[op] == dasm_line_f;
    }
    EXPECT_EQ(no_row, 9924);
    EXPECT_EQ(illegal_words, 9925);
    EXPECT_EQ(line_a, 4096);
    // 1474 less the eight 68040 PTEST words, which have a row of their own.
    EXPECT_EQ(line_f, 1466);
    EXPECT_EQ(per_row[row_of(dasm_move_b)], 2650);
    EXPECT_EQ(per_row[row_of(dasm_move_w)], 3050);
    EXPECT_EQ(per_row[row_of(dasm_move_l)], 3050);
    for (int i = 0; i < DASM_ROW_COUNT; ++i)
        EXPECT_GT(per_row[i], 0) << "row " << i << " mask " << std::hex << dasm_opcode_table[i].mask << " match "
                                 << dasm_opcode_table[i].match << " never chosen";
}

// The builder's order among rows with equal mask bit counts is arbitrary, so
// no word may be accepted by two rows sharing the winning count.
TEST(dasm_census, NoTieAmongTheRowsThatCouldClaimAWord) {
    dasm_build_table();
    auto accepts = [](const dasm_opcode_entry& e, u32 op) {
        auto mode_ok = [](u32 m, u32 mask) {
            u32 mode = (m >> 3) & 7, reg = m & 7;
            static const u32 mode7[8] = {0x010, 0x008, 0x002, 0x001, 0x004, 0, 0, 0};
            return (mask & (mode < 7 ? 0x800u >> mode : mode7[reg])) != 0;
        };
        if ((op & e.mask) != e.match) return false;
        if (e.text == dasm_move_b || e.text == dasm_move_w || e.text == dasm_move_l)
            if (!mode_ok(((op >> 9) & 7) | ((op >> 3) & 0x38), 0xBF8)) return false;
        return e.ea_mask == 0 || mode_ok(op, e.ea_mask);
    };
    for (u32 op = 0; op < 0x10000; ++op) {
        int best = -1, ties = 0;
        for (int i = 0; i < DASM_ROW_COUNT; ++i) {
            if (!accepts(dasm_opcode_table[i], op)) continue;
            int bits = std::popcount(dasm_opcode_table[i].mask & 0xFFFF);
            if (bits > best) {
                best = bits;
                ties = 1;
            } else if (bits == best) {
                ++ties;
            }
        }
        ASSERT_LE(ties, 1) << "word " << std::hex << op;
    }
}

// Every word on every model, read from a 22-byte buffer whose extension
// words all ask for full-format indexes with long displacements (the longest
// reads there are). The tallies follow from the row figures and the model
// sets: 9925 illegal words plus the later-model rows a model lacks, and
// 1474 F-line words plus the line-F rows it lacks. The three words of the
// PScc group without a PScc operand (0xF07D-0xF07F) are F-line words on
// every model, the eight PTEST words only off the 68040.
struct model_tally {
    int type;
    int illegal, line_a, line_f, decoded;
};

class dasm_census_model : public ::testing::TestWithParam<model_tally> {};

TEST_P(dasm_census_model, EveryWordFitsAndTheTextsTallyUp) {
    const model_tally& want = GetParam();
    u8 buf[22];
    for (int i = 2; i < 22; i += 2) {
        buf[i] = 0x01;
        buf[i + 1] = 0x33;
    }
    int illegal = 0, line_a = 0, line_f = 0, decoded = 0;
    char text[100];
    for (u32 op = 0; op < 0x10000; ++op) {
        buf[0] = static_cast<u8>(op >> 8);
        buf[1] = static_cast<u8>(op);
        std::memset(text, 'x', sizeof text);
        u32 len = dasm_from_bytes(text, 0x10000, buf, sizeof buf, want.type);
        ASSERT_GE(len, 2u) << std::hex << op;
        ASSERT_LE(len, 22u) << std::hex << op;
        ASSERT_EQ(len % 2, 0u) << std::hex << op;
        ASSERT_NE(std::memchr(text, 0, sizeof text), nullptr) << std::hex << op;
        std::string s = text;
        ASSERT_FALSE(s.empty()) << std::hex << op;
        if (s.find("; ILLEGAL") != std::string::npos) {
            ++illegal;
            EXPECT_EQ(len, 2u);
        } else if (s.find("; opcode 1010") != std::string::npos) {
            ++line_a;
            EXPECT_EQ(len, 2u);
        } else if (s.find("; opcode 1111") != std::string::npos) {
            ++line_f;
            EXPECT_EQ(len, 2u);
        } else {
            ++decoded;
        }
    }
    EXPECT_EQ(illegal, want.illegal);
    EXPECT_EQ(line_a, want.line_a);
    EXPECT_EQ(line_f, want.line_f);
    EXPECT_EQ(decoded, want.decoded);
}

INSTANTIATE_TEST_SUITE_P(
    dasm, dasm_census_model,
    ::testing::Values(model_tally{1, 11545, 4096, 3846, 46049}, model_tally{2, 11352, 4096, 3846, 46242},
                      model_tally{3, 9925, 4096, 1858, 49657}, model_tally{4, 9925, 4096, 1858, 49657},
                      model_tally{5, 9969, 4096, 1794, 49677}, model_tally{6, 9969, 4096, 1794, 49677},
                      model_tally{7, 9969, 4096, 1469, 50002}, model_tally{8, 9969, 4096, 1469, 50002},
                      model_tally{9, 9969, 4096, 1469, 50002}),
    [](const auto& info) { return "type" + std::to_string(info.param.type); });

}  // namespace
