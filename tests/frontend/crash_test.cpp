// A writer of settings.json and of a slot file killed at random points
// leaves each file whole: the old or the new one, never a torn mix.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include "frontend/frontend.h"
#include "host/process.h"
#include "host/spawn.h"
#include "host/testing.h"
#include "tests/common/child_role.h"
#include "tests/common/fake_adapter.h"
#include "tests/common/frontend_env.h"

namespace {

using nlohmann::json;

// Big enough that a kill often lands in the middle of a write.
constexpr std::size_t pad = 1 << 20;

void write_version(lv::Settings& settings, lv::SaveStates& saves, fake::Adapter& game, int v) {
    settings.set("version", v);
    settings.set("pad", std::string(pad, char('a' + v)));
    settings.save();
    game.frame = std::uint64_t(v + 1);
    std::string message;
    saves.save(game, "1", game.picture.data(), 320, 232, double(v), message);
}

std::int64_t file_size(const std::string& path) {
    std::error_code ec;
    const auto n = std::filesystem::file_size(path, ec);
    return ec ? -1 : std::int64_t(n);
}

// The writer, in a copy of this executable: whole versions one after the
// other, a byte appended to `progress` after each.
void write_until_killed(const std::string& dir, const std::string& progress, const fake::Config& cfg) {
    lv::Settings s;
    s.load(dir + "/settings.json");
    lv::SaveStates saves;
    saves.init(dir, "fake_original");
    fake::Adapter game(cfg);
    std::ofstream out(progress, std::ios::binary | std::ios::app);
    for (int i = 0; i < 100000; ++i) {
        write_version(s, saves, game, i % 2);
        out.put('v').flush();
    }
}

// A kill is SIGKILL on POSIX and TerminateProcess on Windows, each seen by a
// save as the end of everything at once.
TEST(CrashSafety, KilledWritersLeaveOldOrNewFiles) {
    fake::Config cfg = fake::edition(0);
    cfg.state_padding = pad / 16;
    if (child_role::current() == "writer") {
        write_until_killed(zkhost::env_or("ZK_CRASH_DIR"), zkhost::env_or("ZK_CRASH_PROGRESS"), cfg);
        return;
    }
    std::string dir = frontend_env::scratch();
    std::string settings_path = dir + "/settings.json";
    std::set<std::int64_t> whole_settings, whole_slot;
    std::string slot_path;
    {
        lv::Settings s;
        s.load(settings_path);
        lv::SaveStates saves;
        saves.init(dir, "fake_original");
        fake::Adapter game(cfg);
        for (int v : {1, 0}) {
            write_version(s, saves, game, v);
            whole_settings.insert(file_size(settings_path));
            whole_slot.insert(file_size(saves.slot_path("1")));
        }
        slot_path = saves.slot_path("1");
    }
    std::mt19937 rng(20260415);
    for (int round = 0; round < 16; ++round) {
        const std::string progress = dir + "/progress-" + std::to_string(round);
        zkhost::SpawnOptions options;
        options.env = {{"ZK_CRASH_DIR", dir}, {"ZK_CRASH_PROGRESS", progress}};
        zkhost::Child writer = child_role::start("writer", options);
        ASSERT_TRUE(writer.valid());
        // After a random number of whole versions, watch the two files until a
        // random moment, and kill at once if either is seen with a size no
        // whole version has: that is where a non-atomic writer tears.
        const std::int64_t complete = std::int64_t(rng() % 2);
        int status = 0;
        while (file_size(progress) < complete && !writer.wait_for(1, status)) {}
        ASSERT_GE(file_size(progress), complete) << "round " << round << ": the writer ended early (" << status << ")";
        auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(rng() % 30000);
        while (std::chrono::steady_clock::now() < deadline && whole_settings.count(file_size(settings_path)) &&
               whole_slot.count(file_size(slot_path))) {}
        writer.kill();
        EXPECT_EQ(writer.wait(), zkhost::test::windows() ? 1 : -1 - 9) << "round " << round << ": killed";

        std::vector<std::uint8_t> bytes;
        ASSERT_TRUE(lv::read_file(settings_path, bytes)) << "round " << round;
        json j = json::parse(bytes.begin(), bytes.end(), nullptr, false);
        ASSERT_TRUE(j.is_object()) << "round " << round << ": torn settings file";
        int v = j["version"].get<int>();
        ASSERT_TRUE(v == 0 || v == 1);
        EXPECT_EQ(j["pad"], std::string(pad, char('a' + v)));

        lv::SaveStates saves;
        saves.init(dir, "fake_original");
        fake::Adapter game(cfg);
        double play = -1;
        std::string message;
        ASSERT_TRUE(saves.load(game, "1", &play, message)) << "round " << round << ": " << message;
        EXPECT_TRUE(play == 0 || play == 1);
        EXPECT_EQ(game.frame, std::uint64_t(play + 1)) << "state and metadata come from one version";
    }
}

}  // namespace
