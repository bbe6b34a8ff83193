// The bytes of a fixed machine's snapshot: the generated set run for a fixed
// number of frames with fixed inputs must save the same bytes it saved when
// the digest below was recorded. A change of layout or of behaviour shows here.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>

#include "board/board.h"
#include "game/game.h"
#include "tests/game/machine_set.h"
#include "tests/game/snapshot_bytes.h"

namespace {

TEST(SnapshotDigest, FixedMachineSavesTheRecordedBytes) {
    std::string dir = machine_set::temp_dir("digest");
    auto adapter = make_zephra_adapter(0);
    std::string error;
    const bool loaded = adapter->load_content(machine_set::write_set(dir, 0), error);
    std::filesystem::remove_all(dir);
    ASSERT_TRUE(loaded) << error;
    adapter->reset();
    for (int frame = 0; frame < 40; ++frame) {
        std::vector<std::uint8_t> pressed(19, 0);
        for (std::size_t k = 0; k < pressed.size(); ++k) pressed[k] = (frame + 3 * k) % 7 == 0;
        adapter->run_frame(pressed);
    }
    const snapshot_bytes::Bytes s = snapshot_bytes::snapshot();
    const auto digest = static_cast<std::uint32_t>(crc32(0, s.data(), static_cast<uInt>(s.size())));
    EXPECT_EQ(s.size(), 725394u);
    EXPECT_EQ(digest, 558161692u);
}

}  // namespace
