// Tours of every page through the real program under the dummy drivers:
// scripted keys open each page from the main menu and the pause menu (with
// a generated ROM set) and from the ROM-set-needed page (without one); each
// page is shot into PAGE_SHOTS_DIR for a person to look at.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/app/app_run.h"
#include "tests/common/frontend_env.h"
#include "tests/game/machine_set.h"

namespace fs = std::filesystem;

namespace {

// Writes the script as it goes: keys held for two passes, then room for the page to settle.
class Tour {
public:
    explicit Tour(std::string dir) : dir_(std::move(dir)) { fs::create_directories(dir_); }
    void key(const std::string& name, int times = 1) {
        for (int i = 0; i < times; ++i) {
            script += std::to_string(pass_) + " key " + name + " 2\n";
            pass_ += 6;
        }
    }
    // Shoots the page and records which title it must have.
    void shot(const std::string& name, const std::string& title) {
        pass_ += 12;  // the opening slide ends
        const std::string path = dir_ + "/" + name + ".png";
        script += std::to_string(pass_) + " shot " + path + "\n";
        script += std::to_string(pass_ + 2) + " state\n";
        pass_ += 4;
        expected.push_back({path, title});
    }
    void wait(int passes) { pass_ += passes; }
    std::string finish() {
        script += std::to_string(pass_ + 2) + " quit\n";
        return script;
    }
    // Opens the row `down` rows below the current one, shoots it, goes back.
    void visit(int down, const std::string& name, const std::string& title) {
        key("Down", down);
        key("Return");
        shot(name, title);
        key("Escape");
        key("Up", down);
    }

    std::string script;
    std::vector<std::pair<std::string, std::string>> expected;

private:
    std::string dir_;
    int pass_ = 5;
};

void check(const Tour& tour, const app_run::Result& r) {
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const auto lines = app_run::state_lines(r.log);
    ASSERT_EQ(lines.size(), tour.expected.size()) << r.log;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto& [path, title] = tour.expected[i];
        EXPECT_NE(r.log.find("[autotest] shot " + path + "\n"), std::string::npos) << path;
        EXPECT_NE(lines[i].find(" page=" + title + " sel="), std::string::npos) << lines[i];
        std::error_code ec;
        EXPECT_GT(fs::file_size(path, ec), 1000u) << path;
    }
}

std::string fresh_root() {
    const std::string root = frontend_env::scratch();
    fs::create_directories(root + "/home");
    fs::create_directories(root + "/data");
    return root;
}

TEST(PagesTour, EveryPageFromTheMainMenuAndThePauseMenu) {
    const std::string root = fresh_root();
    machine_set::write_set(root + "/home/roms", 0);
    Tour t(std::string(PAGE_SHOTS_DIR) + "/with_rom");
    t.wait(10);
    t.shot("main_menu", "MAIN MENU");
    t.visit(1, "edition_selection", "SELECT EDITION");
    t.visit(2, "load_state_empty", "LOAD STATE");
    t.visit(3, "display", "DISPLAY SETTINGS");
    // Display sub-pages: CRT below Filter, the wallpaper picker fourth from the end.
    t.key("Down", 3);
    t.key("Return");
    t.visit(5, "crt", "CRT EFFECTS");
    t.key("Up", 4);
    t.key("Return");
    t.shot("wallpaper_picker", "SELECT WALLPAPER");
    t.key("Escape");
    t.key("Escape");
    t.key("Up", 3);
    t.visit(4, "audio", "AUDIO SETTINGS");
    t.visit(5, "controls", "CONTROLLER SETTINGS");
    t.key("Down", 5);
    t.key("Return");
    t.visit(0, "player1_bindings", "PLAYER 1 CONTROLS");
    t.visit(2, "frontend_hotkeys", "FRONTEND HOTKEYS");
    t.visit(6, "controls_reference", "CONTROLS REFERENCE");
    t.key("Escape");
    t.key("Up", 5);
    t.visit(6, "gameplay", "GAMEPLAY SETTINGS");
    t.visit(7, "gadgets", "GADGETS");
    t.visit(8, "rom_configuration", "ROM CONFIGURATION");
    t.visit(9, "extras", "EXTRAS");
    t.key("Down", 9);
    t.key("Return");
    t.key("Up");  // the last row: the licences
    t.key("Return");
    t.shot("licences", "LICENCES");
    t.key("Escape");
    t.key("Escape");
    t.key("Up", 9);
    t.visit(10, "about", "ABOUT");
    // Into the game, then the pause menu and its pages.
    t.key("Return");
    t.wait(30);
    t.key("Escape");
    t.shot("pause_menu", "PAUSED");
    t.visit(2, "save_state", "SAVE STATE");
    t.visit(3, "load_state", "LOAD STATE");
    t.visit(5, "pause_display", "DISPLAY SETTINGS");
    t.visit(6, "pause_audio", "AUDIO SETTINGS");
    t.visit(7, "pause_controls", "CONTROLLER SETTINGS");
    t.visit(8, "pause_gadgets", "GADGETS");
    t.visit(9, "pause_gameplay", "GAMEPLAY SETTINGS");
    t.visit(12, "switch_edition", "SELECT EDITION");
    const std::string script = t.finish();
    const auto r = app_run::run(ZEPHRA_EXE, {}, root, script, {}, 300);
    check(t, r);
}

TEST(PagesTour, WithoutARomSetFromTheRomSetNeededPage) {
    const std::string root = fresh_root();
    fs::create_directories(root + "/home/Downloads/sets");
    Tour t(std::string(PAGE_SHOTS_DIR) + "/without_rom");
    t.wait(10);
    t.shot("rom_set_needed", "ROM SET NEEDED");
    t.key("Escape");  // cannot be closed
    t.shot("rom_set_needed_after_back", "ROM SET NEEDED");
    t.key("Return");
    t.shot("browser", "SELECT ROM SET - Zephra Kalvex - Original");
    t.key("Down", 2);  // past the way up and "[ Use this folder ]": into "[sets]"
    t.key("Return");
    t.shot("browser_subfolder", "SELECT ROM SET - Zephra Kalvex - Original");
    t.key("Escape");
    t.shot("back_from_browser", "ROM SET NEEDED");
    t.visit(2, "edition_selection", "SELECT EDITION");
    t.visit(3, "rom_configuration", "ROM CONFIGURATION");
    const std::string script = t.finish();
    const auto r = app_run::run(ZEPHRA_EXE, {}, root, script, {}, 300);
    check(t, r);
}

}  // namespace
