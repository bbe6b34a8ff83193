// The page tables, page lists and counts with no translation built, and
// the memory routines against the interpreter's own memory callbacks on
// the real board.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "board/runtime.h"
#include "translated/page_tables.h"
#include "tests/translated/unit_copies.h"

namespace {

// Compares page data and memory routines against fixed expectations. With no translation, table
// slots and listed code pointers are null, yet the lists still carry slots, units and fall-through
// targets, so their shape can be checked per edition. The memory test is separate: it runs one
// unit's routines and the cpu_read and cpu_write callbacks over the same addresses, refilling the
// global memories so that both sides of a write start alike.
template <int N>
void expect_table_empty(const page_table& table, const translated_page (&pages)[N]) {
    for (int slot = 0; slot < PAGE_COUNT; ++slot) EXPECT_EQ(table[slot], nullptr) << "slot " << slot;
    for (const translated_page& p : pages) EXPECT_EQ(p.code, nullptr) << p.function;
}

TEST(PageTables, EmptyAndCountedZeroWithoutATranslation) {
    expect_table_empty(orig_page_table, orig_pages);
    expect_table_empty(extra_page_table, extra_pages);
    for (int edition : {0, 1}) {
        translation_info* t = edition_translation(edition);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->table, edition ? extra_page_table : orig_page_table);
        EXPECT_EQ(t->native_instructions, 0u);
        EXPECT_EQ(t->interpreted_instructions, 0u);
        // A second lookup must give the same object, so counts kept through one pointer show
        // through the other.
        EXPECT_EQ(edition_translation(edition), t);
    }
    EXPECT_EQ(edition_translation(2), nullptr);
    EXPECT_EQ(edition_translation(-1), nullptr);
}

struct edition_shape {
    const translated_page* pages;
    int count;
    std::set<int> empty_slots;  // slots documented as having no translation
    int highest_slot;
    int units;
    int fall_throughs;
};

TEST(PageTables, PageListsHaveTheEditionsShape) {
    // Twenty slots in all: these three and the seventeen from 0xBE to 0xCE.
    std::set<int> extra_gap = {4, 9, 0xD1};
    for (int s = 0xBE; s <= 0xCE; ++s) extra_gap.insert(s);
    const edition_shape editions[] = {
        {orig_pages, ORIG_PAGES, {0x61, 0x62, 0x6B, 0x8F, 0x98}, 0xD0, 16, 6},
        {extra_pages, EXTRA_PAGES, extra_gap, 208, 17, 7},
    };
    for (const edition_shape& e : editions) {
        SCOPED_TRACE(e.pages[0].function);
        std::set<int> slots;
        std::set<std::uint32_t> units;
        int falls = 0;
        for (int i = 0; i < e.count; ++i) {
            const translated_page& p = e.pages[i];
            slots.insert(p.slot());
            units.insert(p.unit());
            EXPECT_EQ(e.empty_slots.count(p.slot()), 0u) << p.function;
            // Zero means the page does not run on into another.
            if (!p.falls_into) continue;
            ++falls;
            // Straight-line code runs on into the very next page, at its base
            // or just past it when an instruction straddles the boundary.
            ASSERT_LT(i + 1, e.count) << p.function;
            // The assertion above has to come first: it leaves the test if the last page claims a
            // successor, before this index passes the end of the list.
            const translated_page& next = e.pages[i + 1];
            EXPECT_EQ(next.slot(), p.slot() + 1) << p.function;
            EXPECT_GE(p.falls_into, next.base) << p.function;
            // With the evenness check below, this allows entry only at offsets 0, 2, 4 or 6 of the
            // next page.
            EXPECT_LT(p.falls_into, next.base + 8) << p.function;
            EXPECT_EQ(p.falls_into % 2, 0u) << p.function;
        }
        // A set drops duplicates, so a size equal to the count proves that no two pages share a
        // slot.
        EXPECT_EQ(int(slots.size()), e.count);
        EXPECT_EQ(*slots.rbegin(), e.highest_slot);
        EXPECT_EQ(int(units.size()), e.units);
        EXPECT_EQ(falls, e.fall_throughs);
    }
}

// The routines' decisions are the interpreter's: every access gives the
// same value and leaves the same memory as cpu_read*/cpu_write*, the bus's
// splitting of unaligned and wrapping accesses included.
TEST(MemoryRoutines, MatchTheInterpretersCallbacks) {
    const routine_set r = board_unit_routines();
    // Many of these sit at the edges of a memory: a four-byte access at 0x001FFFFD, for one,
    // starts in the last three bytes of the ROM and runs past its end.
    const std::uint32_t addresses[] = {
        0x00000000, 0x00000001, 0x00012345, 0x001FFFFB, 0x001FFFFC, 0x001FFFFD, 0x001FFFFE, 0x001FFFFF,
        0x00200000, 0xFF200000, 0x01000010, 0x80000010, 0x00400000, 0x00400001, 0x0041FFFC, 0x0041FFFD,
        0x0041FFFE, 0x0041FFFF, 0x00420000, 0x0043FFFC, 0x0043FFFD, 0x0043FFFE, 0x0043FFFF, 0xFF400010,
        0x01400123, 0x00440000, 0x00440001, 0x00447FFE, 0x00FFFFFE, 0x00FFFFFF, 0x00800000,
    };
    auto fill = [] {
        board_clear_memories();
        // The shifted term makes neighbouring 256-byte blocks differ: byte 0 is 0 but byte 0x100
        // is 1, so an access that lands a block away shows.
        for (std::uint32_t i = 0; i < 0x20000; ++i) main_ram[i] = std::uint8_t(i * 7 + (i >> 8));
        for (std::uint32_t i = 0; i < 0x200000; i += 0x1000) program_rom[i] = std::uint8_t(i >> 12);
        for (std::uint32_t i = 0x1FFFF0; i < 0x200000; ++i) program_rom[i] = std::uint8_t(i);
        for (std::uint32_t i = 0; i < 0x8000; ++i) palette_ram[i] = std::uint8_t(i * 3 + 1);
    };
    for (std::uint32_t a : addresses) {
        SCOPED_TRACE(testing::Message() << std::hex << "0x" << a);
        fill();
        EXPECT_EQ(r.read8(a), cpu_read8(a));
        EXPECT_EQ(r.read16(a), cpu_read16(a));
        EXPECT_EQ(r.read32(a), cpu_read32(a));
        for (int size : {1, 2, 4}) {
            SCOPED_TRACE(size);
            // Four distinct bytes expose a wrong byte order, and the narrow writes get the whole
            // value, so both sides must cut it down alike.
            const std::uint32_t v = 0x89ABCDEF;
            fill();
            size == 1 ? r.write8(a, v) : size == 2 ? r.write16(a, v) : r.write32(a, v);
            // Copies are needed because the next fill overwrites the routines' results.
            std::vector<std::uint8_t> ram(main_ram, main_ram + 0x20000), pal(palette_ram, palette_ram + 0x8000);
            std::vector<std::uint8_t> rom(program_rom, program_rom + 0x200000);
            fill();
            size == 1 ? cpu_write8(a, v) : size == 2 ? cpu_write16(a, v) : cpu_write32(a, v);
            EXPECT_EQ(std::memcmp(ram.data(), main_ram, ram.size()), 0);
            EXPECT_EQ(std::memcmp(pal.data(), palette_ram, pal.size()), 0);
            EXPECT_EQ(std::memcmp(rom.data(), program_rom, rom.size()), 0);
        }
    }
}

}  // namespace
