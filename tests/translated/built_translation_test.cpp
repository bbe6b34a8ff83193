// With a translation linked in, its page functions take their slots in the
// edition's table, the counts are the translation's, and a load installs
// the table for the dispatcher.
#include <gtest/gtest.h>

#include "host/testing.h"
#include "board/board.h"
#include "board/runtime.h"
#include "translated/page_tables.h"
#include "tests/board/romset_fixture.h"

std::uint32_t orig_page_000000(std::uint32_t pc);
std::uint32_t extra_page_1a0000(std::uint32_t pc);
extern int fake_page_calls;

namespace {

TEST(BuiltTranslation, PagesTakeTheirSlotsAndCountsAreTheTranslations) {
    for (int slot = 0; slot < PAGE_COUNT; ++slot) {
        // Slots without a linked page function must stay null, so the whole table is walked, not
        // just the filled slot.
        EXPECT_EQ(orig_page_table[slot], slot == 0 ? &orig_page_000000 : nullptr) << slot;
        // Slot 208 matches the page address at 0x2000 bytes a slot: 208 * 0x2000 = 0x1A0000.
        EXPECT_EQ(extra_page_table[slot], slot == 208 ? &extra_page_1a0000 : nullptr) << slot;
    }
    EXPECT_EQ(orig_pages[0].code, &orig_page_000000);
    EXPECT_EQ(orig_pages[1].code, nullptr);
    EXPECT_EQ(extra_pages[EXTRA_PAGES - 1].code, &extra_page_1a0000);
    // The four counts all differ, so a mix-up between editions or between the two kinds would fail
    // here.
    EXPECT_EQ(edition_translation(0)->native_instructions, 7u);
    EXPECT_EQ(edition_translation(0)->interpreted_instructions, 3u);
    EXPECT_EQ(edition_translation(1)->native_instructions, 11u);
    EXPECT_EQ(edition_translation(1)->interpreted_instructions, 5u);
}

TEST(BuiltTranslation, ALoadInstallsTheEditionsTableAndReportsItsCounts) {
    const std::string dir = zkhost::test::make_temp_folder("zk_translated_");
    ASSERT_FALSE(dir.empty());
    // Edition 1 is loaded last, so the checks after the loop expect its table and counts.
    for (int edition : {0, 1}) {
        std::vector<romgen::Bytes> files;
        for (const RomEntry& e : PROGRAM_ROMS[edition]) files.push_back(romgen::make_file(e, 1));
        for (const RomEntry& e : SHARED_ROMS) files.push_back(romgen::make_file(e, 2));
        // Members hold pointers into files, so they are built only once files is complete; a later
        // push_back could reallocate it and leave them dangling. Both passes go through program
        // ROMs, then shared ROMs, which keeps k in step.
        std::vector<romgen::Member> members;
        std::size_t k = 0;
        for (const RomEntry& e : PROGRAM_ROMS[edition]) members.push_back({e.name, &files[k++]});
        for (const RomEntry& e : SHARED_ROMS) members.push_back({e.name, &files[k++]});
        std::string path = std::string(dir) + (edition ? "/zephrakx" : "/zephrak");
        ASSERT_TRUE(romgen::write_folder(path, members));
        ASSERT_EQ(board_load(edition, path.c_str()), 1) << board_last_error();
    }
    EXPECT_EQ(board_native_count(), 11u);
    EXPECT_EQ(board_interpreted_count(), 5u);
    EXPECT_EQ(active_page_table, extra_page_table);
    EXPECT_EQ(dispatch_has_page(0x1A0000), 1);
    // This address falls in slot 0, which only the other edition's table fills.
    EXPECT_EQ(dispatch_has_page(0x000400), 0);

    // Loading edition 0 again shows that a load replaces the installed table and counts: 0x000400
    // now has a page.
    ASSERT_EQ(board_load(0, (std::string(dir) + "/zephrak").c_str()), 1) << board_last_error();
    EXPECT_EQ(board_native_count(), 7u);
    EXPECT_EQ(board_interpreted_count(), 3u);
    EXPECT_EQ(dispatch_has_page(0x000400), 1);

    // The dispatcher reaches the page through the installed table.
    cpu_context.pc = 0x000400;
    cpu_context.stop_state = 0;
    // Written after the load, which fills the ROM with generated data, so that the step meets a
    // known two-byte instruction.
    program_rom[0x400] = 0x4E;  // NOP
    program_rom[0x401] = 0x71;
    fake_page_calls = 0;
    std::uint32_t r = active_page_table[page_slot(0x000400)](0x000400);
    EXPECT_EQ(fake_page_calls, 1);
    EXPECT_EQ(r, 0x000402u);
    std::filesystem::remove_all(dir);
}

}  // namespace
