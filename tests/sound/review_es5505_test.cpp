// ES5505 register lanes, the filter modes worked out by hand for one sample,
// and the ES5510 host latches not covered elsewhere.
#include "board/es5510.h"
#include "tests/sound/sound_fixture.h"

namespace {

enum Access { WORD, EVEN_BYTE, ODD_BYTE };

struct RegCase {
    const char* name;
    std::uint32_t page, r;
    Access access;
    std::uint32_t value;    // word, or the byte of a byte write
    std::uint32_t read;     // the register read back (same page)
};

class Es5505Registers : public SoundFixture, public ::testing::WithParamInterface<RegCase> {};

TEST_P(Es5505Registers, WriteThenRead)
{
    const RegCase& c = GetParam();
    reg(15, c.page);
    const std::uint32_t a = 0x200000 + 2 * c.r;
    switch (c.access) {
    case WORD: snd_write16(a, c.value); break;
    case EVEN_BYTE: snd_write8(a, c.value); break;
    case ODD_BYTE: snd_write8(a + 1, c.value); break;
    }
    EXPECT_EQ(reg_read(c.r), c.read);
}

INSTANTIATE_TEST_SUITE_P(Sound, Es5505Registers, ::testing::Values(
    RegCase{"end_high", 3, 4, WORD, 0xFFFF, 0x1FFF},
    RegCase{"end_low", 3, 5, WORD, 0xFFFF, 0xFFE0},
    RegCase{"k2", 3, 6, WORD, 0xABCD, 0xABC0},
    RegCase{"right_volume", 3, 9, WORD, 0x55AA, 0x5500},
    RegCase{"acc_high", 3, 10, WORD, 0xFFFF, 0x1FFF},
    RegCase{"acc_low", 3, 11, WORD, 0xFFFF, 0xFFFF},
    RegCase{"reg12_reads_0", 3, 12, WORD, 0xFFFF, 0},
    RegCase{"freq_even_byte", 3, 1, EVEN_BYTE, 0x12, 0x1200},
    RegCase{"freq_odd_byte", 3, 1, ODD_BYTE, 0x35, 0x0034},
    RegCase{"start_high_odd", 3, 2, ODD_BYTE, 0xFF, 0x00FF},
    RegCase{"start_high_even", 3, 2, EVEN_BYTE, 0xFF, 0x1F00},
    RegCase{"k1_odd_byte", 3, 7, ODD_BYTE, 0xFF, 0x00F0},
    RegCase{"volume_low_lane_ignored", 3, 8, ODD_BYTE, 0xFF, 0x8000},  // reset value kept
    RegCase{"control_page_40", 40, 0, WORD, 0x0A48, 0xFA48},
    RegCase{"state_other_reads_0", 35, 7, WORD, 0xFFFF, 0},
    // The filter state takes the written value whole, whatever the lane.
    RegCase{"state_even_byte", 35, 1, EVEN_BYTE, 0x80, 0x8000},
    RegCase{"state_odd_byte", 35, 2, ODD_BYTE, 0x80, 0x0080},
    RegCase{"page64_other_reads_0", 64, 1, WORD, 0xFFFF, 0},
    RegCase{"page64_control_reads_0", 64, 0, WORD, 0xFFFF, 0},
    RegCase{"sermode_high_lane", 100, 8, EVEN_BYTE, 0xFF, 0xFFF8},
    RegCase{"sermode_low_lane", 100, 8, ODD_BYTE, 0xFF, 0x07FF},
    RegCase{"active_high_lane_ignored", 3, 13, EVEN_BYTE, 0x05, 31},
    RegCase{"irqv_write_ignored", 3, 14, WORD, 0x0005, 0x80}),
    [](const auto& info) { return std::string(info.param.name); });

using Es5505Review = SoundFixture;

// A byte write of a filter-state register stores the bus value as such: the
// other byte does not survive from the old state.
TEST_F(Es5505Review, FilterStateByteWriteReplacesTheWholeWord)
{
    reg(15, 32 + 3);
    reg(2, 0x8001);
    snd_write8(0x200005, 0x80);
    EXPECT_EQ(es5505.es5505_voices[3].o3n1, 128);
    reg(6, 0x00FF);
    snd_write8(0x20000C, 0x80);
    EXPECT_EQ(es5505.es5505_voices[3].o1n1, -32768);
}

struct FilterCase {
    const char* name;
    std::uint32_t mode;  // control bits 10-11
    std::int32_t o3, o4;
};

class Es5505FilterMode : public SoundFixture, public ::testing::WithParamInterface<FilterCase> {};

// Input 4096, c1 = 2048, c2 = 1024; state o1n1 100, o2n1 200, o2n2 50,
// o3n1 300, o4n1 -401. Poles 1 and 2 give 2098 and 1149 in every mode; the
// odd o4n1 checks that the high-pass divisions truncate toward zero
// (-50.125 -> -50, -200.5 -> -200).
TEST_P(Es5505FilterMode, OneSampleByHand)
{
    const FilterCase& c = GetParam();
    for (std::uint32_t w = 0x20; w < 0x22; ++w)
        put_sample(w, 4096);
    Voice v;
    v.control = c.mode << 10;
    v.accumulator = std::uint64_t(0x20) << 11;
    v.end = 0x7FFFFFFF;
    v.k1 = 0x8000;
    v.k2 = 0x4000;
    set_voice(4, v);
    reg(15, 32 + 4);
    const std::uint32_t state[6] = {std::uint32_t(-401) & 0xFFFF, 300, 0, 200, 50, 100};
    for (int r = 1; r <= 6; ++r)
        reg(r, state[r - 1]);
    es5505_sample();
    const Es5505Voice& s = es5505.es5505_voices[4];
    EXPECT_EQ(s.o1n1, 2098);
    EXPECT_EQ(s.o2n1, 1149);
    EXPECT_EQ(s.o2n2, 200);
    EXPECT_EQ(s.o3n1, c.o3);
    EXPECT_EQ(s.o3n2, 300);
    EXPECT_EQ(s.o4n1, c.o4);
}

INSTANTIATE_TEST_SUITE_P(Sound, Es5505FilterMode, ::testing::Values(
    // high-pass c2 over (o2, o2n2 = 200), then over (o3, o3n1 = 300)
    FilterCase{"hp_hp", 0, 949 + 37 + 150, 836 - 50 - 200},
    FilterCase{"lp1_hp", 1, 300 + 424, 424 - 50 - 200},
    FilterCase{"lp2_lp2", 2, 300 + 212, -401 + 228},
    FilterCase{"lp1_lp2", 3, 300 + 424, -401 + 281}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Es5505Review, Es5510DataLatchesAndControlBytes)
{
    snd_write16(0x260018, 0x12);
    snd_write16(0x26001A, 0x34);
    snd_write16(0x26001C, 0x56);
    EXPECT_EQ(es5510.dil_latch, 0x123456u);
    EXPECT_EQ(snd_read16(0x260018), 0xFF12u);
    EXPECT_EQ(snd_read16(0x26001A), 0xFF34u);
    EXPECT_EQ(snd_read16(0x26001C), 0xFFFFu);
    snd_write16(0x26001E, 0xAB);
    snd_write16(0x260020, 0xCD);
    snd_write16(0x260022, 0xEF);
    EXPECT_EQ(snd_read16(0x26001E), 0xFFABu);
    EXPECT_EQ(snd_read16(0x260020), 0xFFCDu);
    EXPECT_EQ(snd_read16(0x260022), 0xFFEFu);
    es5510.dadr_latch = 0x123456;
    EXPECT_EQ(snd_read16(0x260012), 0xFF12u);
    EXPECT_EQ(snd_read16(0x260014), 0xFF34u);
    snd_write16(0x260012, 0);  // read-only
    snd_write16(0x26001E, 0);  // control byte 0x28 clear: the address stays
    EXPECT_EQ(es5510.dadr_latch, 0x123456u);
    snd_write16(0x260028, 0x80);
    snd_write16(0x26001E, 0);
    EXPECT_EQ(es5510.dadr_latch, 0u);
    es5510.ctrl_24 = 0x04;
    snd_write16(0x260024, 0x00);
    EXPECT_EQ(es5510.ctrl_24, 0x04) << "bit 2 kept";
    snd_write16(0x260030, 0xA5);
    EXPECT_EQ(es5510.ctrl_30, 0xA5);
    for (std::uint32_t a : {0x260024u, 0x260028u, 0x260030u, 0x260100u, 0x2601FEu})
        EXPECT_EQ(snd_read16(a), 0xFF00u) << std::hex << a;
    // Instruction store alone leaves the GPRs alone.
    for (int i = 0; i < 6; ++i)
        snd_write16(0x260006 + 2 * i, 0x10 + i);
    snd_write16(0x260004, 0x77);
    snd_write16(0x260180, 3);
    EXPECT_EQ(es5510.instr[3], 0x101112131415ull);
    EXPECT_EQ(es5510.gpr[3], 0u);
    snd_write16(0x260180, 160);  // past the instruction words: nothing
    EXPECT_EQ(es5510.instr[159], 0u);
}

}  // namespace
