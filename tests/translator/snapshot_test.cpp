// Machine snapshots taken from a translated run restore into an
// interpreted run (and the other way round) and go on identically.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "board/memory.h"
#include "tests/common/board_boot.h"
#include "tests/translator/lockstep.h"

TRANSLATED_FIXTURE(random_2);

namespace {

// Continues from whatever state the board is in, under `table` (null runs the interpreter), which
// stays installed on return.
lockstep::Run frames_from(page_fn* table, int frames) {
    dispatch_install_table(table);
    lockstep::Run r;
    lockstep::start_recording(&r);
    for (int i = 0; i < frames; ++i) board_run_frame(0);
    lockstep::stop_recording();
    r.ram.assign(main_ram, main_ram + sizeof main_ram);
    // Main RAM is kept whole above; this hash covers palette RAM alone.
    r.memories_hash = lockstep::hash_bytes(palette_ram, sizeof palette_ram);
    return r;
}

void interchange(page_fn* first, page_fn* second) {
    boot_program(tr_random_2_bin, tr_random_2_bin_size, first);
    for (int i = 0; i < 5; ++i) board_run_frame(0);
    std::uint8_t* snap = nullptr;
    const std::size_t n = board_snapshot(&snap);
    ASSERT_GT(n, 0u);
    // Goes on from the state just captured, to frame 11; the restore then rewinds the board to
    // frame 5, so both recordings cover the same six frames.
    const lockstep::Run going_on = frames_from(first, 6);
    ASSERT_EQ(board_restore(snap, n), 1);
    const lockstep::Run restored = frames_from(second, 6);
    std::free(snap);
    // Leaves no translated table installed for the next test.
    dispatch_install_table(nullptr);
    // Keeps two nearly empty recordings from passing as equal.
    EXPECT_GT(going_on.slices.size(), 100u);
    EXPECT_EQ(lockstep::compare(going_on, restored), "");
}

TEST(TranslatorSnapshots, TranslatedSnapshotGoesOnInterpreted) { interchange(fx_random_2_page_table, nullptr); }
TEST(TranslatorSnapshots, InterpretedSnapshotGoesOnTranslated) { interchange(nullptr, fx_random_2_page_table); }

}  // namespace
