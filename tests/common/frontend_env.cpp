// Installs the temporary HOME before any test of the process runs.
#include "tests/common/frontend_env.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>

namespace fs = std::filesystem;

namespace frontend_env {

const std::string& home() {
    static const std::string dir = [] {
        std::string tmpl = (fs::temp_directory_path() / "zk-frontend-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) abort();
        std::string h = tmpl + "/home";
        std::string data = tmpl + "/data";
        fs::create_directories(h);
        fs::create_directories(data);
        setenv("HOME", h.c_str(), 1);
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        // Headless unless a test run chose a driver (Xvfb runs pick x11).
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        for (const char* v : {"SteamDeck", "GAMESCOPE_WAYLAND_DISPLAY", "SteamGamepadUI", "APPIMAGE", "USERPROFILE"})
            unsetenv(v);
        return h;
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
