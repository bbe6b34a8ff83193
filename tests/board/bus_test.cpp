// Main bus: memory map, splitting of unaligned accesses, input ports,
// latches, watchdog kick and the EEPROM lines.
#include <algorithm>
#include <csetjmp>
#include <iterator>

#include "board/byte_order.h"
#include "board_fixture.h"

namespace {

class BoardBus : public ::testing::Test {
protected:
    void SetUp() override {
        core_init_once();
        board_reset();
        input_words[0] = input_words[1] = 0;
    }
};

TEST_F(BoardBus, MainRamIsSeenTwiceAndLongWritesSplitAtRegionEnds) {
    bus_write16(0x400010, 0x1234);
    EXPECT_EQ(bus_read16(0x420010), 0x1234u);
    EXPECT_EQ(cpu_read16(0x420010), 0x1234u);

    // The second word of this long is the first palette word.
    bus_write32(0x43FFFE, 0xAABBCCDD);
    EXPECT_EQ(main_ram[0x1FFFE], 0xAA);
    EXPECT_EQ(main_ram[0x1FFFF], 0xBB);
    EXPECT_EQ(palette_ram[0], 0xCC);
    EXPECT_EQ(palette_ram[1], 0xDD);

    // The callbacks hand the last word and long of main RAM to the bus.
    EXPECT_EQ(cpu_read16(0x43FFFF), 0xBBCCu);
    EXPECT_EQ(cpu_read16(0x41FFFF), 0xBB00u | main_ram[0]);
    EXPECT_EQ(cpu_read32(0x43FFFD), 0x00AABBCCu | std::uint32_t(main_ram[0x1FFFD]) << 24);
    cpu_write16(0x43FFFF, 0x1122);
    EXPECT_EQ(main_ram[0x1FFFF], 0x11);
    EXPECT_EQ(palette_ram[0], 0x22);
    cpu_write32(0x43FFFE, 0x01020304);
    EXPECT_EQ(palette_ram[1], 0x04);

    // An odd word write is two byte writes.
    bus_write16(0x400021, 0xBEEF);
    EXPECT_EQ(main_ram[0x21], 0xBE);
    EXPECT_EQ(main_ram[0x22], 0xEF);
    EXPECT_EQ(bus_read16(0x400021), 0xBEEFu);
}

TEST_F(BoardBus, EveryRegionKeepsWhatIsWrittenAtBothEnds) {
    struct Region {
        std::uint32_t base;
        std::uint8_t* mem;
        std::uint32_t size;
    } regions[] = {
        {0x440000, palette_ram, sizeof palette_ram},     {0x600000, sprite_ram, sizeof sprite_ram},
        {0x610000, playfield_ram, sizeof playfield_ram}, {0x61C000, text_ram, sizeof text_ram},
        {0x61E000, char_ram, sizeof char_ram},           {0x620000, line_ram, sizeof line_ram},
        {0x630000, pivot_ram, sizeof pivot_ram},         {0xC00000, shared_ram, sizeof shared_ram},
    };
    for (const Region& r : regions) {
        SCOPED_TRACE(r.base);
        bus_write32(r.base, 0x11223344);
        bus_write32(r.base + r.size - 4, 0x55667788);
        EXPECT_EQ(r.mem[0], 0x11);
        EXPECT_EQ(r.mem[r.size - 1], 0x88);
        EXPECT_EQ(bus_read32(r.base), 0x11223344u);
        EXPECT_EQ(bus_read16(r.base + r.size - 2), 0x7788u);
        EXPECT_EQ(bus_read8(r.base + 1), 0x22u);
        bus_write8(r.base + 2, 0xA5);
        EXPECT_EQ(bus_read32(r.base), 0x1122A544u);
    }
}

// Every 8 KB page of the 24-bit space, at its first and last long: a plain
// memory keeps a written long at its own offset (main RAM over both copies
// of its window), the ROM reads its bytes and ignores the write, and space
// that nothing decodes reads all ones. The pages of the ports, registers
// and shared RAM have tests of their own.
TEST_F(BoardBus, EveryPageOfTheMapDecodesAsItsRegion) {
    struct Region {
        std::uint32_t base, window;
        std::uint8_t* mem;
        std::uint32_t size;
        bool writable;
    } regions[] = {
        {0x000000, 0x200000, program_rom, sizeof program_rom, false},
        {0x400000, 0x40000, main_ram, sizeof main_ram, true},
        {0x440000, 0x8000, palette_ram, sizeof palette_ram, true},
        {0x600000, 0x10000, sprite_ram, sizeof sprite_ram, true},
        {0x610000, 0xC000, playfield_ram, sizeof playfield_ram, true},
        {0x61C000, 0x2000, text_ram, sizeof text_ram, true},
        {0x61E000, 0x2000, char_ram, sizeof char_ram, true},
        {0x620000, 0x10000, line_ram, sizeof line_ram, true},
        {0x630000, 0x10000, pivot_ram, sizeof pivot_ram, true},
    };
    const std::uint32_t own_tests[] = {0x4A0000, 0x4C0000, 0x660000, 0xC00000, 0xC80000};
    for (std::uint32_t page = 0; page < 0x1000000; page += 0x2000) {
        if (std::find(std::begin(own_tests), std::end(own_tests), page) != std::end(own_tests)) continue;
        const Region* region = nullptr;
        for (const Region& r : regions)
            if (page >= r.base && page < r.base + r.window) region = &r;
        for (std::uint32_t a : {page, page + 0x1FFC}) {
            SCOPED_TRACE(a);
            const std::uint32_t marker = 0xA5000000u | a >> 2;
            if (!region) {
                bus_write32(a, marker);
                EXPECT_EQ(bus_read32(a), 0xFFFFFFFFu);
                continue;
            }
            std::uint8_t* at = region->mem + (a - region->base) % region->size;
            const std::uint32_t before = be32(at);
            bus_write32(a, marker);
            EXPECT_EQ(be32(at), region->writable ? marker : before);
            EXPECT_EQ(bus_read32(a), be32(at));
        }
    }
}

TEST_F(BoardBus, UnmappedAndWriteOnlyAddressesReadAllOnes) {
    program_rom[0x1000] = 0x5A;
    for (std::uint32_t a : {0x660000u, 0x66001Eu, 0x4C0000u, 0xC80000u, 0xC80100u, 0x200000u, 0x448000u, 0x4A0020u,
                            0xC00800u, 0xFFFFFEu}) {
        SCOPED_TRACE(a);
        EXPECT_EQ(bus_read16(a), 0xFFFFu);
        EXPECT_EQ(bus_read8(a + 1), 0xFFu);
        EXPECT_EQ(bus_read32(a & ~3u), 0xFFFFFFFFu);
    }
    bus_write8(0x001000, 0x00);  // ROM ignores writes
    bus_write32(0x500000, 0);
    EXPECT_EQ(bus_read8(0x1001000), 0x5Au);  // bits 24-31 are dropped
    EXPECT_EQ(cpu_read8(0x1000), 0x5Au);
}

struct PortCase {
    std::uint16_t p1, p2;
    std::uint16_t buttons, joystick;
    std::uint8_t system;
};

TEST_F(BoardBus, InputWordsBecomeActiveLowPorts) {
    const PortCase cases[] = {
        {0x0000, 0x0000, 0xFFFF, 0xFFFF, 0xFF}, {0x0090, 0x0000, 0xEFFE, 0xFFFF, 0xFF},  // P1 button A and start
        {0x0020, 0x0040, 0xFFBD, 0xFFFF, 0xFF},                                          // P1 B, P2 C
        {0x0010, 0x0030, 0xFFCE, 0xFFFF, 0xFF},                                          // P1 A, P2 A and B
        {0x0800, 0x0800, 0xFF77, 0xFFFF, 0xFF}, {0x1000, 0x0000, 0xFEFF, 0xFFFF, 0xFF},
        {0x0000, 0x1000, 0xFEFF, 0xFFFF, 0xFF}, {0x0200, 0x0000, 0xFDFF, 0xFFFF, 0xFF},  // service
        {0x0000, 0x0080, 0xDFFF, 0xFFFF, 0xFF},                                          // P2 start
        {0x0009, 0x0006, 0xFFFF, 0xFF96, 0xFF},                                          // P1 up+right, P2 down+left
        {0x000F, 0x000F, 0xFFFF, 0xFF00, 0xFF}, {0x0100, 0x0000, 0xFFFF, 0xFFFF, 0xEF},  // coin 1
        {0x0000, 0x0100, 0xFFFF, 0xFFFF, 0xDF},                                          // coin 2
        {0x0400, 0x0000, 0xFFFF, 0xFFFF, 0xFD}, {0x0000, 0x0400, 0xFFFF, 0xFFFF, 0xFD},
    };
    for (const PortCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.p1 << " " << c.p2);
        input_words[0] = c.p1;
        input_words[1] = c.p2;
        EXPECT_EQ(bus_read16(0x4A0002), c.buttons);
        EXPECT_EQ(bus_read16(0x4A0006), c.joystick);
        EXPECT_EQ(bus_read8(0x4A0000), c.system);
        EXPECT_EQ(bus_read8(0x4A0001), c.system);
        EXPECT_EQ(bus_read32(0x4A0000), std::uint32_t(c.system) * 0x01010000u | c.buttons);
    }
}

TEST_F(BoardBus, FixedPortsAndLatches) {
    EXPECT_EQ(bus_read32(0x4A0008), 0xFFFF0000u);
    EXPECT_EQ(bus_read32(0x4A000C), 0xFFFF0000u);
    EXPECT_EQ(bus_read32(0x4A0010), 0xFFFFFFFFu);
    EXPECT_EQ(bus_read32(0x4A0018), 0xFFFFFFFFu);
    EXPECT_EQ(bus_read32(0x4A001C), 0xFFFFFFFFu);
    EXPECT_EQ(bus_read32(0x4A0014), 0x0000FFFFu);

    for (std::uint32_t base : {0x4A0004u, 0x4A0014u}) {
        SCOPED_TRACE(base);
        bus_write16(base, 0x1234);
        EXPECT_EQ(bus_read16(base), 0x1234u);
        bus_write8(base + 1, 0x99);  // the odd byte alone does nothing
        EXPECT_EQ(bus_read16(base), 0x1234u);
        bus_write8(base, 0xAB);  // a byte write leaves the low byte 0
        EXPECT_EQ(bus_read16(base), 0xAB00u);
        bus_write32(base, 0x5678FFFF);
        EXPECT_EQ(bus_read16(base), 0x5678u);
    }
    EXPECT_EQ(bus_read16(0x4A0006), 0xFFFFu);  // the joystick word is not a latch
    EXPECT_EQ(bus_read16(0x4A0016), 0xFFFFu);
}

TEST_F(BoardBus, AnyWriteToTheFirstPortLongKicksTheWatchdog) {
    for (std::uint32_t a : {0x4A0000u, 0x4A0001u, 0x4A0002u, 0x4A0003u}) {
        watchdog_frames = 50;
        bus_write8(a, 0);
        EXPECT_EQ(watchdog_frames, 0) << a;
    }
    watchdog_frames = 50;
    bus_write16(0x4A0004, 0);
    bus_write8(0x4A0013, 0);
    EXPECT_EQ(watchdog_frames, 50);
}

TEST_F(BoardBus, WriteOnlyRegistersMergeByLane) {
    bus_write16(0x660002, 0x1234);
    bus_write16(0x660012, 0x5678);
    bus_write32(0x660004, 0xAAAABBBB);
    bus_write8(0x66001F, 0x77);
    EXPECT_EQ(video_regs_a[1], 0x1234);
    EXPECT_EQ(video_regs_b[1], 0x5678);
    EXPECT_EQ(video_regs_a[2], 0xAAAA);
    EXPECT_EQ(video_regs_a[3], 0xBBBB);
    EXPECT_EQ(video_regs_b[7], 0x0077);
    bus_write8(0x660002, 0xFF);
    EXPECT_EQ(video_regs_a[1], 0xFF34);

    bus_write32(0x4C0000, 0x11223344);
    bus_write8(0x4C0002, 0xEE);
    EXPECT_EQ(glue.reg_4c0000, 0x1122EE44u);
    bus_write16(0x4C0004, 0xFFFF);  // only the one long exists
    EXPECT_EQ(glue.reg_4c0000, 0x1122EE44u);
}

TEST_F(BoardBus, OnlyTheByteAt4A0013DrivesTheEepromLines) {
    bus_write8(0x4A0013, 0x10);  // chip select
    EXPECT_EQ(eeprom.eeprom_cs, 1);
    EXPECT_EQ(eeprom.eeprom_state, 1);
    bus_write16(0x4A0010, 0x0000);  // does not cover 0x4A0013
    EXPECT_EQ(eeprom.eeprom_cs, 1);
    bus_write32(0x4A0010, 0xFFFFFF1C);  // select, clock high, data-in 1: the start bit
    EXPECT_EQ(eeprom.eeprom_clk, 1);
    EXPECT_EQ(eeprom.eeprom_state, 2);
    bus_write16(0x4A0012, 0x0000);
    EXPECT_EQ(eeprom.eeprom_state, 0);
}

TEST_F(BoardBus, ReleasingTheSoundResetFromABusAccessKeepsTheMainProcessorsCounters) {
    // The release restarts the sound processor in the interpreter both share.
    ASSERT_EQ(sound_clock.sound_in_reset, 1);
    cycles_left = 1234;
    cycles_granted = 5678;
    bus_write16(0xC80000, 0);
    EXPECT_EQ(sound_clock.sound_in_reset, 0);
    EXPECT_EQ(cycles_left, 1234);
    EXPECT_EQ(cycles_granted, 5678);
}

TEST_F(BoardBus, SoundCatchUpFromABusAccessKeepsTheMainProcessorsState) {
    bus_write16(0xC80000, 0);  // let the sound processor run
    cpu_context.pc = 0x001234;
    cpu_context.cpu_regs[3] = 0xCAFEF00D;
    const std::uint32_t sound_pc = sound_cpu_pc();
    for (std::int64_t cycles : {40000, 90000, 271000}) {
        SCOPED_TRACE(cycles);
        main_cycles = cycles;
        cycles_left = 1234;
        cycles_granted = 5678;
        std::jmp_buf marker;
        std::memset(&marker, 0xA5, sizeof marker);
        std::memcpy(&bus_error_jmp, &marker, sizeof marker);
        bus_write16(0xC00010, 0x55AA);
        EXPECT_EQ(bus_read16(0xC00010), 0x55AAu);
        EXPECT_EQ(cycles_left, 1234);
        EXPECT_EQ(cycles_granted, 5678);
        EXPECT_EQ(std::memcmp(&bus_error_jmp, &marker, sizeof marker), 0);
        EXPECT_EQ(cpu_context.pc, 0x001234u);
        EXPECT_EQ(cpu_context.cpu_regs[3], 0xCAFEF00Du);
        EXPECT_EQ(sound_context_active, 0);
    }
    EXPECT_GT(sound_clock.sound_time, 250000);  // the sound side did run
    EXPECT_NE(sound_cpu_pc(), sound_pc);
    main_cycles = 0;
}

}  // namespace
