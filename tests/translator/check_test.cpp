// The translation check on a machine whose sound processor runs before the
// first frame ends: both runs start from one state, so a correct
// translation passes, and a planted fault is named by its field.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "board/runtime.h"
#include "tests/game/machine_set.h"
#include "tools/translator/translation_check.h"

extern const unsigned char tr_check_main_bin[];
extern const std::size_t tr_check_main_bin_size;
extern const unsigned char tr_check_sound_bin[];
extern const std::size_t tr_check_sound_bin_size;
extern page_fn fx_check_page_table[PAGE_COUNT];

namespace {

constexpr int FRAMES = 3;

class TranslationCheck : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const std::string dir = machine_set::temp_dir("translation_check");
        const machine_set::files f =
            machine_set::build(tr_check_main_bin, tr_check_main_bin_size, tr_check_sound_bin, tr_check_sound_bin_size);
        ASSERT_EQ(board_load(0, machine_set::write_set(dir, 0, f).c_str()), 1) << board_last_error();
        std::filesystem::remove_all(dir);
    }
};

TEST_F(TranslationCheck, PassesWhenTheSoundProcessorRanInTheFirstRun) {
    for (page_fn* first : {fx_check_page_table, static_cast<page_fn*>(nullptr)}) {
        SCOPED_TRACE(first ? "translated" : "both interpreted");
        EXPECT_EQ(zkt::compare_runs(first, nullptr, FRAMES), "");
        // The sound processor did run, and the main loop counted.
        EXPECT_EQ(sound_context_image.cpu_regs[3], 5u);
        EXPECT_GT(board_main_ram32(0x200), 1000u);
    }
}

// What the check passes over is marked where the snapshot writes it: the
// main processor's fields that only the interpreter's loop writes, and none
// of the sound processor's, which runs interpreted in both runs.
TEST_F(TranslationCheck, TheScratchFieldsAreTheMainProcessorsLoopFields) {
    std::uint8_t* data = nullptr;
    std::vector<BoardSnapshotField> fields;
    ASSERT_GT(board_snapshot(&data, &fields), 0u);
    std::free(data);
    std::set<std::string> scratch;
    for (const BoardSnapshotField& f : fields)
        if (f.scratch) scratch.insert(f.name);
    std::set<std::string> expected = {"previous PC", "opcode"};
    for (const char* r : {"D", "A"})
        for (int k = 0; k < 8; ++k) expected.insert("saved " + std::string(r) + std::to_string(k));
    EXPECT_EQ(scratch, expected);
}

// Faults planted in the translation after every call of its page: a flag
// word the main loop's ADDQ leaves clear, a RAM byte nothing writes, and
// once a frame a checkpoint left out where the first slice ends (the next
// round ends it, so every frame end still agrees), and a board count no
// instruction reads; and once, a RAM word stored wrong and then right, which
// leaves nothing different behind.
enum class Fault { v_flag, ram_byte, checkpoint, frame_count, overwritten_store };
Fault planted;
std::int64_t dropped_in_frame = -1;
bool stored;

std::uint32_t planted_page(std::uint32_t pc) {
    std::uint32_t next = fx_check_page_table[0](pc);
    if (planted == Fault::v_flag) {
        cpu_context.flag_v = 0x80;
    } else if (planted == Fault::ram_byte) {
        main_ram[0x303] = 1;
    } else if (planted == Fault::frame_count) {
        frame_count = 7;
    } else if (planted == Fault::overwritten_store) {
        if (!stored) {
            const std::uint32_t old = board_main_ram32(0x300) >> 16;
            cpu_write16(MAIN_RAM_BASE + 0x300, old ^ 0x8000);
            cpu_write16(MAIN_RAM_BASE + 0x300, old);
        }
        stored = true;
    } else if ((next & PC_CHECKPOINT) && main_cycle_budget == SOUND_SYNC_STEP && main_cycles >= main_cycle_budget &&
               dropped_in_frame != frame_count) {
        dropped_in_frame = frame_count;
        next &= ~PC_CHECKPOINT;
    }
    return next;
}

TEST_F(TranslationCheck, NamesTheFirstFieldOfAPlantedFault) {
    static page_fn table[PAGE_COUNT];
    std::copy(fx_check_page_table, fx_check_page_table + PAGE_COUNT, table);
    table[0] = planted_page;
    const struct {
        Fault fault;
        const char* message;
    } cases[] = {
        {Fault::v_flag,
         "frame 1, slice end 2 differs at V flag word: translated 00000080, interpreted 00000000 (at PC 000404)"},
        {Fault::ram_byte,
         "frame 1 differs at main RAM 0x400300: translated 00000001, interpreted 00000000 (at PC 00040E)"},
        {Fault::checkpoint,
         "frame 1, slice end 4 differs at cycle count: translated 0000000000001018, interpreted 0000000000001006 (at "
         "PC 00040E)"},
        {Fault::frame_count,
         "frame 1, slice end 2 differs at frame count: translated 0000000000000007, interpreted 0000000000000000 "
         "(at PC 000404)"},
        {Fault::overwritten_store, "frame 1, slice end 2 differs at the main processor's stores: translated "},
    };
    for (const auto& c : cases) {
        planted = c.fault;
        dropped_in_frame = -1;
        stored = false;
        const std::string message = zkt::compare_runs(table, nullptr, FRAMES);
        if (c.fault == Fault::overwritten_store)  // the sums themselves are hashes
            EXPECT_EQ(message.substr(0, std::strlen(c.message)), c.message) << message;
        else
            EXPECT_EQ(message, c.message);
    }
}

// The same two stores to one RAM word in another order, overwritten before
// the slice ends: registers, flags, RAM and the bus agree everywhere, and
// only the order of the stores tells the runs apart. A RAM word marks the
// swap done, so that each run (from its snapshot) swaps once.
template <bool Second>
std::uint32_t swapping_page(std::uint32_t pc) {
    const std::uint32_t next = fx_check_page_table[0](pc);
    if ((board_main_ram32(0x304) >> 16) == 0) {
        cpu_write16(MAIN_RAM_BASE + 0x304, 1);
        const std::uint32_t old = board_main_ram32(0x300) >> 16;
        cpu_write16(MAIN_RAM_BASE + 0x300, Second ? 0x2222 : 0x1111);
        cpu_write16(MAIN_RAM_BASE + 0x300, Second ? 0x1111 : 0x2222);
        cpu_write16(MAIN_RAM_BASE + 0x300, old);
    }
    return next;
}

TEST_F(TranslationCheck, TellsStoresMadeInAnotherOrder) {
    static page_fn first[PAGE_COUNT], second[PAGE_COUNT];
    std::copy(fx_check_page_table, fx_check_page_table + PAGE_COUNT, first);
    std::copy(fx_check_page_table, fx_check_page_table + PAGE_COUNT, second);
    first[0] = swapping_page<false>;
    second[0] = swapping_page<true>;
    const std::string message = zkt::compare_runs(first, second, FRAMES);
    const std::string want = "frame 1, slice end 2 differs at the main processor's stores: translated ";
    EXPECT_EQ(message.substr(0, want.size()), want) << message;
    // The same order in both runs passes.
    EXPECT_EQ(zkt::compare_runs(first, first, FRAMES), "");
}

}  // namespace
