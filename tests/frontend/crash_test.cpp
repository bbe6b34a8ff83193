// A writer of settings.json and of a slot file killed at random points
// leaves each file whole: the old or the new one, never a torn mix.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <chrono>
#include <random>
#include <set>

#include "frontend/frontend.h"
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
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

TEST(CrashSafety, KilledWritersLeaveOldOrNewFiles) {
    std::string dir = frontend_env::scratch();
    std::string settings_path = dir + "/settings.json";
    fake::Config cfg = fake::edition(0);
    cfg.state_padding = pad / 16;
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
        int progress[2];
        ASSERT_EQ(pipe(progress), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(progress[0]);
            lv::Settings s;
            s.load(settings_path);
            lv::SaveStates saves;
            saves.init(dir, "fake_original");
            fake::Adapter game(cfg);
            for (int i = 0; i < 100000; ++i) {
                write_version(s, saves, game, i % 2);
                char b = 1;
                if (write(progress[1], &b, 1) != 1) break;
            }
            _exit(0);
        }
        close(progress[1]);
        // After a random number of whole versions, watch the two files until a
        // random moment, and kill at once if either is seen with a size no
        // whole version has: that is where a non-atomic writer tears.
        int complete = int(rng() % 2);
        char b;
        for (int i = 0; i < complete; ++i) ASSERT_EQ(read(progress[0], &b, 1), 1);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(rng() % 30000);
        while (std::chrono::steady_clock::now() < deadline && whole_settings.count(file_size(settings_path)) &&
               whole_slot.count(file_size(slot_path))) {}
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        close(progress[0]);
        ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round;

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
