// The sound processor's memory map seen from the processor's side.
#include <algorithm>
#include <vector>

#include "board/sound/duart.h"
#include "board/memory.h"
#include "board/sound/es5510.h"
#include "tests/sound/sound_fixture.h"

namespace {

using SoundBus = SoundFixture;

TEST_F(SoundBus, RamWindowsAndLanes) {
    snd_write16(0x001234, 0xA55A);
    for (std::uint32_t base : {0x000000u, 0x010000u, 0x030000u, 0xFF0000u})
        EXPECT_EQ(snd_read16(base + 0x1234), 0xA55Au) << std::hex << base;
    EXPECT_EQ(snd_read16(0x041234), 0xFFFFu) << "outside the RAM windows";
    snd_write8(0xFF1235, 0x11);
    EXPECT_EQ(snd_read16(0x001234), 0xA511u);
    snd_write8(0x021234, 0x22);
    EXPECT_EQ(snd_read16(0x001234), 0x2211u);
    EXPECT_EQ(snd_read8(0x001235), 0x11u);
    snd_write16(0x001234, 0xFFFF);
    EXPECT_EQ(sound_ram[0x1234], 0xFF);
}

TEST_F(SoundBus, SharedRamIsTheHighLaneOfA4KWindow) {
    shared_ram[5] = 0xAB;
    EXPECT_EQ(snd_read16(0x14000A), 0xABFFu);
    EXPECT_EQ(snd_read8(0x14000A), 0xABu);
    EXPECT_EQ(snd_read8(0x14000B), 0xFFu);
    snd_write16(0x14000C, 0x1234);
    EXPECT_EQ(shared_ram[6], 0x12);
    shared_ram[7] = 0x99;
    snd_write8(0x14000F, 0x55);  // low lane: nothing there
    EXPECT_EQ(shared_ram[7], 0x99);
    snd_write8(0x14000E, 0x77);
    EXPECT_EQ(shared_ram[7], 0x77);
    snd_write16(0x140FFE, 0xC300);
    EXPECT_EQ(shared_ram[0x7FF], 0xC3);
    EXPECT_EQ(snd_read16(0x141000), 0xFFFFu) << "past the window";
}

TEST_F(SoundBus, ProgramRomAndUnmapped) {
    for (std::size_t i = 0; i < program.size(); ++i) program[i] = static_cast<std::uint8_t>(i * 13 + (i >> 8));
    load();
    EXPECT_EQ(snd_read16(0xC00000), std::uint32_t(program[0]) << 8 | program[1]);
    EXPECT_EQ(snd_read16(0xC7FFFE), std::uint32_t(program[0x7FFFE]) << 8 | program[0x7FFFF]);
    EXPECT_EQ(snd_read8(0xC12345), program[0x12345]);
    snd_write16(0xC00000, 0);
    EXPECT_EQ(snd_read16(0xC00000), std::uint32_t(program[0]) << 8 | program[1]) << "ROM ignores writes";
    EXPECT_EQ(snd_read16(0xC80000), 0xFFFFu);
    EXPECT_EQ(snd_read16(0x500000), 0xFFFFu);
    EXPECT_EQ(snd_read8(0x500001), 0xFFu);
    // The reset copies the vectors into RAM, where the processor reads them.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(sound_ram[i], program[i]);
    EXPECT_EQ(sound_ram[8], 0);
}

TEST_F(SoundBus, ShortProgramReadsAsOpenBus) {
    std::vector<std::uint8_t> small(16, 0x42);
    sound_set_roms(small.data(), small.size(), samples.data(), samples.size());
    EXPECT_EQ(snd_read16(0xC0000E), 0x4242u);
    EXPECT_EQ(snd_read16(0xC00010), 0xFFFFu);
    EXPECT_EQ(snd_read8(0xC00010), 0xFFu);
    sound_set_roms(nullptr, 0, nullptr, 0);
    sound_reset();  // no ROMs yet: nothing to copy, nothing to play
    EXPECT_EQ(snd_read16(0xC00000), 0xFFFFu);
    run_frames(1);
    for (std::int16_t s : drain()) ASSERT_EQ(s, 0);
}

// Whole 64 KB pages of the program read straight from it; the page the
// program ends in goes through the size check, word and byte alike, and a
// later, shorter program unmaps pages the longer one filled.
TEST_F(SoundBus, ProgramEndingInsideAPage) {
    std::vector<std::uint8_t> rom(0x10003);
    for (std::size_t i = 0; i < rom.size(); ++i) rom[i] = static_cast<std::uint8_t>(i * 7 + 1);
    sound_set_roms(rom.data(), rom.size(), samples.data(), samples.size());
    EXPECT_EQ(snd_read16(0xC0FFFE), std::uint32_t(rom[0xFFFE]) << 8 | rom[0xFFFF]);
    EXPECT_EQ(snd_read16(0xC10000), std::uint32_t(rom[0x10000]) << 8 | rom[0x10001]);
    EXPECT_EQ(snd_read16(0xC10002), 0xFFFFu) << "a word with only its high byte in the program";
    EXPECT_EQ(snd_read8(0xC10002), rom[0x10002]);
    EXPECT_EQ(snd_read8(0xC10003), 0xFFu);
    sound_set_roms(rom.data(), 0x8000, samples.data(), samples.size());
    EXPECT_EQ(snd_read16(0xC07FFE), std::uint32_t(rom[0x7FFE]) << 8 | rom[0x7FFF]);
    EXPECT_EQ(snd_read16(0xC08000), 0xFFFFu);
    EXPECT_EQ(snd_read8(0xC0FFFF), 0xFFu);
    EXPECT_EQ(snd_read16(0xC10000), 0xFFFFu);
}

// A long access is its two word accesses wherever it lies: inside a page,
// across the end of a RAM window or mirror, into the unmapped space, out
// of the 24-bit space, on ROM and on a device.
TEST_F(SoundBus, LongAccessesAreTheirTwoWords) {
    for (std::size_t i = 0; i < program.size(); ++i) program[i] = static_cast<std::uint8_t>(i * 13 + (i >> 8));
    load();
    const std::uint32_t addresses[] = {0x001234, 0x001235,  0x00FFFE, 0x01FFFE, 0x03FFFE, 0x03FFFC,
                                       0xFFFFFE, 0x1FFFFFE, 0xC0FFFE, 0xC7FFFC, 0xC7FFFE, 0x140FFE};
    for (std::uint32_t a : addresses) {
        for (int i = 0; i < 0x10000; ++i) sound_ram[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8));
        for (int i = 0; i < 0x800; ++i) shared_ram[i] = static_cast<std::uint8_t>(i * 3);
        EXPECT_EQ(snd_read32(a), snd_read16(a) << 16 | snd_read16(a + 2)) << std::hex << a;

        snd_write16(a, 0x1357);
        snd_write16(a + 2, 0x9BDF);
        const std::vector<std::uint8_t> ram(sound_ram, sound_ram + 0x10000), shared(shared_ram, shared_ram + 0x800);
        snd_write16(a, 0);
        snd_write16(a + 2, 0);
        snd_write32(a, 0x13579BDF);
        EXPECT_TRUE(std::equal(ram.begin(), ram.end(), sound_ram)) << std::hex << a;
        EXPECT_TRUE(std::equal(shared.begin(), shared.end(), shared_ram)) << std::hex << a;
    }

    // A program ending inside a page: its last whole long, and the words
    // past its end as open bus.
    std::vector<std::uint8_t> rom(0x10003);
    for (std::size_t i = 0; i < rom.size(); ++i) rom[i] = static_cast<std::uint8_t>(i * 7 + 1);
    sound_set_roms(rom.data(), rom.size(), samples.data(), samples.size());
    const auto word = [&](std::uint32_t at) {
        return at + 1 < rom.size() ? std::uint32_t(rom[at]) << 8 | rom[at + 1] : 0xFFFFu;
    };
    for (std::uint32_t at : {0xFFFCu, 0xFFFEu, 0x10000u, 0x10002u})
        EXPECT_EQ(snd_read32(0xC00000 + at), word(at) << 16 | word(at + 2)) << std::hex << at;
}

TEST_F(SoundBus, DuartIsOnTheLowLane) {
    snd_write8(0x28000A, 0x08);  // IMR, even byte: not connected
    EXPECT_EQ(duart.duart_imr, 0);
    snd_write8(0x28000B, 0x08);
    EXPECT_EQ(duart.duart_imr, 0x08);
    snd_write16(0x280018, 0x1240);  // IVR
    EXPECT_EQ(snd_read16(0x280018), 0xFF40u);
    EXPECT_EQ(snd_read8(0x280019), 0x40u);
    EXPECT_EQ(snd_iack_vector(6), 0x40);
    EXPECT_EQ(snd_iack_vector(5), -1);
    EXPECT_EQ(snd_read16(0x280002), 0xFF0Cu);
    EXPECT_EQ(snd_read16(0x280014), 0xFF61u);
    EXPECT_EQ(snd_read16(0x28001A), 0xFF83u);
}

TEST_F(SoundBus, Es5510HostLatches) {
    // GPR latch in, store to GPR 7, clear the latch, select 7, read back.
    snd_write16(0x260000, 0x12);
    snd_write16(0x260002, 0x34);
    snd_write16(0x260004, 0x56);
    snd_write8(0x260000, 0x99);  // high lane: ignored
    snd_write16(0x260140, 7);
    EXPECT_EQ(es5510.gpr[7], 0x123456u);
    for (std::uint32_t a : {0x260000u, 0x260002u, 0x260004u}) snd_write16(a, 0);
    // Instruction latch through the combined store.
    for (int i = 0; i < 6; ++i) snd_write16(0x260006 + 2 * i, 0xA0 + i);
    snd_write16(0x2601C0, 159);
    EXPECT_EQ(es5510.instr[159], 0xA0A1A2A3A4A5ull);
    snd_write16(0x260100, 7);
    EXPECT_EQ(snd_read16(0x260000), 0xFF12u);
    EXPECT_EQ(snd_read16(0x260004), 0xFF56u);
    snd_write16(0x260100, 159);
    EXPECT_EQ(snd_read16(0x260010), 0xFFA5u);
    snd_write16(0x260140, 200);  // out of range: nothing
    snd_write16(0x260100, 200);
    EXPECT_EQ(snd_read16(0x26002C), 0xFF27u);
    EXPECT_EQ(snd_read16(0x26001C), 0xFFFFu);
    snd_write16(0x260024, 0xFF);
    EXPECT_EQ(es5510.ctrl_24, 0x01);
    snd_write16(0x260028, 0xFF);
    EXPECT_EQ(es5510.ctrl_28, 0x80);
}

TEST_F(SoundBus, Es5510DataLatchesAndControlBytes) {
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
    for (int i = 0; i < 6; ++i) snd_write16(0x260006 + 2 * i, 0x10 + i);
    snd_write16(0x260004, 0x77);
    snd_write16(0x260180, 3);
    EXPECT_EQ(es5510.instr[3], 0x101112131415ull);
    EXPECT_EQ(es5510.gpr[3], 0u);
    snd_write16(0x260180, 160);  // past the instruction words: nothing
    EXPECT_EQ(es5510.instr[159], 0u);
}

}  // namespace
