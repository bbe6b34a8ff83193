// Names that hold no file but a device: a FIFO on POSIX, and on Windows the
// reserved names (CON, NUL, AUX, COM1, LPT1, with any extension and in any
// case), which the system opens as the device itself. Given as a settings
// file or a wallpaper they are refused with one message on both systems,
// nothing waits on them, and nothing is written into them.
#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "frontend/frontend.h"
#include "host/testing.h"
#include "tests/common/frontend_env.h"
#include "tests/common/watchdog.h"
#include "tests/frontend/media_fixture.h"

namespace {

// The special names to try in `dir`, each with the extension `ext`: one
// FIFO on POSIX; on Windows the reserved names in the spellings a user
// might meet.
std::vector<std::string> special_names(const std::string& dir, const std::string& ext) {
    if (!zkhost::test::windows()) {
        std::string why;
        const std::string fifo = dir + "/fifo" + ext;
        EXPECT_TRUE(zkhost::test::make_fifo(fifo, why)) << why;
        return {fifo};
    }
    std::vector<std::string> out;
    for (const char* name : {"CON", "nul", "Aux", "COM1", "lpt1"}) out.push_back(dir + "/" + name + ext);
    out.push_back(dir + "/NUL");
    return out;
}

TEST(SpecialFiles, ASettingsFileThatIsADeviceIsNeitherReadNorWritten) {
    const Watchdog watchdog(60, "a settings file that is a device blocked");
    for (const std::string& path : special_names(frontend_env::scratch(), ".json")) {
        SCOPED_TRACE(path);
        lv::Settings s;
        s.load(path);
        EXPECT_EQ(s.load_problem, "not a file");
        s.set("audio.volume", 40);
        if (s.kept_as.empty()) {
            // A device that cannot be moved aside is never written over.
            EXPECT_FALSE(s.kept_why.empty());
            EXPECT_FALSE(s.save());
            EXPECT_FALSE(s.save_error.empty());
        } else {
            // A FIFO is moved aside whole, and the save takes its name.
            EXPECT_EQ(s.kept_as, path + ".bad");
            EXPECT_EQ(std::filesystem::symlink_status(s.kept_as).type(), std::filesystem::file_type::fifo);
            EXPECT_TRUE(s.save()) << s.save_error;
        }
    }
}

struct SpecialWallpaper : ::testing::Test {
    void SetUp() override {
        media_test::sdl_up();
        video.set_renderer(canvas.renderer, canvas.surface);
    }
    media_test::Canvas canvas{64, 64};
    lv::VideoOut video;
    lv::DisplaySettings display;
};

TEST_F(SpecialWallpaper, AWallpaperThatIsADeviceIsRefusedAtOnce) {
    const Watchdog watchdog(60, "a wallpaper that is a device blocked");
    for (const std::string& path : special_names(frontend_env::scratch(), ".png")) {
        SCOPED_TRACE(path);
        display.wallpaper = path;
        video.wallpaper_error.clear();
        EXPECT_EQ(video.wallpaper_for(canvas.renderer, display), nullptr);
        EXPECT_EQ(video.wallpaper_error, "Wallpaper is not a readable file");
    }
}

}  // namespace
