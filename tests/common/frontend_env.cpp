// Installs the temporary HOME before any test of the process runs.
#include "tests/common/frontend_env.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>

#include "host/process.h"
#include "host/spawn.h"
#include "host/testing.h"
#include "tests/common/user_folders.h"

namespace fs = std::filesystem;

namespace frontend_env {

namespace {
constexpr const char* root_variable = "ZK_TEST_FRONTEND_ROOT";
}  // namespace

const std::string& home() {
    static const std::string dir = [] {
        // A copy of this process playing a part (ZK_TEST_CHILD) takes a folder inside its parent's,
        // which the parent removes whole: a copy that is killed on purpose leaves nothing behind.
        std::string tmpl, parent, role;
        if (zkhost::get_env("ZK_TEST_CHILD", role) && zkhost::get_env(root_variable, parent) && !parent.empty()) {
            tmpl = parent + "/child-" + std::to_string(zkhost::process_id());
            std::error_code ec;
            fs::remove_all(tmpl, ec);
            if (!fs::create_directories(tmpl, ec)) tmpl.clear();
        } else {
            tmpl = zkhost::test::make_temp_folder("zk-frontend-");
        }
        if (tmpl.empty()) std::abort();
        zkhost::set_env(root_variable, tmpl);
        if (!user_folders::install(tmpl)) std::abort();
        // Headless unless a test run chose a driver (Xvfb runs pick x11).
        std::string chosen;
        if (!zkhost::get_env("SDL_VIDEODRIVER", chosen)) zkhost::set_env("SDL_VIDEODRIVER", "dummy");
        if (!zkhost::get_env("SDL_AUDIODRIVER", chosen)) zkhost::set_env("SDL_AUDIODRIVER", "dummy");
        return user_folders::home(tmpl);
    }();
    return dir;
}

std::string scratch(const std::string& tag) {
    static std::atomic<int> serial{0};
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "global";
    for (char& c : name)
        if (c == '/') c = '_';
    fs::path p = fs::path(home()).parent_path() / "scratch" / (name + tag + "-" + std::to_string(serial++));
    std::error_code ec;
    fs::remove_all(p, ec);
    fs::create_directories(p, ec);
    return p.string();
}

namespace {
struct Env : ::testing::Environment {
    void SetUp() override { home(); }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(fs::path(home()).parent_path(), ec);
    }
};
// Before main: SDL and the code under test may read HOME in static set-up.
const bool installed = [] {
    home();
    ::testing::AddGlobalTestEnvironment(new Env);
    return true;
}();
}  // namespace

}  // namespace frontend_env
