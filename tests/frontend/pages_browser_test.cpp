// The file browser on a temporary tree: rows, sizes, hidden files, moving
// and picking, the way up from any folder, and the wallpaper picker.
#include "host/paths.h"
#include "host/testing.h"
#include "pages_fixture.h"
#include "tests/common/env_guard.h"

namespace {

using lv::UiEventKind;
using pages_test::App;
using pages_test::touch;
using Labels = std::vector<std::string>;

// Rows up to the "PLACES" header.
Labels listing(App& app) {
    Labels out;
    for (const std::string& l : app.labels()) {
        // Rows after this header are shortcuts that depend on the machine, so exact comparisons
        // stop before them. Without the header, the whole label list is returned.
        if (l == "PLACES") break;
        out.push_back(l);
    }
    return out;
}

// A path as the browser shows it: in the system's own separators.
std::string shown(const std::string& path) { return zkhost::path_text(lv::to_path(path).make_preferred()); }

// The first root of the places: a drive's on Windows.
std::string top_root() { return zkhost::test::windows() ? "C:\\" : "/"; }

// Gives each test a running app and a file tree under the test home. Picks are only recorded in
// `picked`, so a test can check both the path handed over and how often the callback ran.
class PagesBrowser : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed start ends SetUp here, and GoogleTest then skips the test body, so no test runs
        // on a half-built app.
        ASSERT_TRUE(app.start(1, true));
        root = frontend_env::home() + "/tree";
        // One byte over 1048576, the point where the size text changes unit: this file reads "1.0
        // MB", while inner.zip at exactly 1048576 still reads "1024 KB".
        touch(root + "/b/Game.zip", 1048577);
        // The upper-case extension must still match ".zip". The name also tests sorting: by byte
        // value "G" (71) would come before "a" (97), yet a.ZIP is expected first.
        touch(root + "/b/a.ZIP", 1000);
        // Has a matching extension, so only its leading dot can keep it out of the rows.
        touch(root + "/b/.hidden.zip", 5);
        touch(root + "/b/notes.txt", 5);
        touch(root + "/b/pic.png", 5);
        touch(root + "/b/photo.jpeg", 5);
        touch(root + "/b/zsub/inner.zip", 1048576);
        std::filesystem::create_directories(root + "/empty");
        std::filesystem::create_directories(root + "/only_dirs/x");
    }
    void open(const std::string& start, std::vector<std::string> ext = {".zip"}) {
        app.fe->pages.push(
            app.fe->page_browser(start, ext, "PICK", [this](const std::string& p) { picked.push_back(p); }));
    }
    App app;
    std::string root;
    std::vector<std::string> picked;
};

TEST_F(PagesBrowser, RowsOfAFolder) {
    open(root + "/b");
    EXPECT_EQ(app.top().title, "PICK");
    EXPECT_EQ(app.top().subtitle, shown(root + "/b"));
    EXPECT_TRUE(app.top().wide);
    // Fixed rows come first, then folders in brackets, then matching files sorted without regard
    // to case. The text file, the images and the hidden archive are absent.
    EXPECT_EQ(listing(app), (Labels{"..  (up one folder)", "[ Use this folder ]", "[zsub]", "a.ZIP", "Game.zip"}));
    EXPECT_EQ(app.item("..  (up one folder)").help, shown(root));
    EXPECT_EQ(app.item("[ Use this folder ]").help, "Load the game files directly from " + shown(root + "/b"));
    // 1000 bytes are less than one unit of 1024, and the size is cut down rather than rounded:
    // 1000 / 1024 gives 0.
    EXPECT_EQ(app.value("a.ZIP"), "0 KB");
    EXPECT_EQ(app.value("Game.zip"), "1.0 MB");
    EXPECT_EQ(app.item("Game.zip").help, shown(root + "/b/Game.zip"));
    EXPECT_TRUE(app.item("[zsub]").opens_page);
    EXPECT_FALSE(app.item("Game.zip").opens_page);
    EXPECT_EQ(app.top().selected, 0);
    // Places that exist follow the header.
    const Labels all = app.labels();
    const auto places = std::find(all.begin(), all.end(), "PLACES");
    ASSERT_NE(places, all.end());
    // The search starts at the header, so a match among the folder's own rows would not count.
    EXPECT_NE(std::find(places, all.end(), frontend_env::home()), all.end());
    EXPECT_NE(std::find(places, all.end(), top_root()), all.end());
}

TEST_F(PagesBrowser, MovingReplacesThePageAndPickingPopsIt) {
    // Taken before the browser opens, so depth + 1 means one browser page however many folders
    // were visited.
    const std::size_t depth = app.fe->pages.pages.size();
    open(root + "/b");
    app.on("[zsub]");
    EXPECT_EQ(app.fe->pages.pages.size(), depth + 1);
    EXPECT_EQ(app.top().subtitle, shown(root + "/b/zsub"));
    EXPECT_EQ(app.value("inner.zip"), "1024 KB");
    // Two steps up: from zsub to b, then from b to the tree's root.
    app.on("..  (up one folder)");
    app.on("..  (up one folder)");
    EXPECT_EQ(app.top().subtitle, shown(root));
    EXPECT_EQ(listing(app), (Labels{"..  (up one folder)", "[ Use this folder ]", "[b]", "[empty]", "[only_dirs]"}));
    app.on("[b]");
    app.on("Game.zip");
    // Comparing the whole list also shows that moving between folders never called the callback.
    EXPECT_EQ(picked, std::vector<std::string>{shown(root + "/b/Game.zip")});
    EXPECT_EQ(app.fe->pages.pages.size(), depth);  // back where it was opened
    open(root + "/b");
    app.on("[ Use this folder ]");
    EXPECT_EQ(picked.back(), shown(root + "/b"));
    EXPECT_EQ(app.fe->pages.pages.size(), depth);
    open(root + "/b");
    app.on("[zsub]");
    app.send(UiEventKind::back);  // however deep, back leaves the browser
    EXPECT_EQ(app.fe->pages.pages.size(), depth);
}

TEST_F(PagesBrowser, EmptyFoldersRootAndTrailingSeparators) {
    open(root + "/empty");
    EXPECT_EQ(listing(app), (Labels{"..  (up one folder)", "[ Use this folder ]", "(no matching files here)"}));
    app.send(UiEventKind::back);
    // A folder without files but with a subfolder must not show the "no matching files" row.
    open(root + "/only_dirs");
    EXPECT_EQ(listing(app), (Labels{"..  (up one folder)", "[ Use this folder ]", "[x]"}));
    app.send(UiEventKind::back);
    open(top_root());
    EXPECT_EQ(app.row("..  (up one folder)"), -1);
    app.send(UiEventKind::back);
    // A folder given with trailing separators (as a HOME of "/root/" is) still leads up.
    for (const std::string& start : {root + "/b/", root + "/b//", root + "/b/./"}) {
        open(start);
        EXPECT_EQ(app.top().subtitle, shown(root + "/b")) << start;
        // The parent must be worked out from the cleaned path: std::filesystem takes the parent of
        // "tree/b/" to be "tree/b", so the up row would lead back to the same folder.
        EXPECT_EQ(app.item("..  (up one folder)").help, shown(root)) << start;
        app.send(UiEventKind::back);
    }
    // A folder that does not exist falls back to the home folder.
    open(root + "/missing");
    EXPECT_EQ(app.top().subtitle, shown(frontend_env::home()));
}

TEST_F(PagesBrowser, HomeWithATrailingSeparator) {
    // Read before the environment changes, so the checks below compare with the path without the
    // added slash.
    const std::string home = frontend_env::home();
    {
        EnvGuard env;
        env.set("HOME", home + "/");
        if (zkhost::test::windows()) env.set("USERPROFILE", home + "/");
        // The missing folder forces the fallback to home, which is how the slash-ended value
        // reaches the browser.
        open(root + "/missing");
    }
    EXPECT_EQ(app.top().subtitle, shown(home));
    EXPECT_EQ(app.item("..  (up one folder)").help, shown(lv::path_parent(home)));
}

TEST_F(PagesBrowser, RomSetBrowserOffersOnlyZipArchivesAndLoadsThePick) {
    // The browser starts in the folder of the current set, here b, so this also decides the
    // expected subtitle.
    app.fe->content_path = root + "/b/a.ZIP";
    app.on("ROM Selection");
    EXPECT_EQ(app.top().title, "SELECT ROM SET - Fake - Original");
    EXPECT_EQ(app.top().subtitle, shown(root + "/b"));
    EXPECT_EQ(listing(app), (Labels{"..  (up one folder)", "[ Use this folder ]", "[zsub]", "a.ZIP", "Game.zip"}));
    app.on("Game.zip");
    EXPECT_EQ(app.adapter().loaded_path, shown(root + "/b/Game.zip"));
    EXPECT_EQ(app.fe->content_path, shown(root + "/b/Game.zip"));
    EXPECT_NE(app.top().title, "SELECT ROM SET - Fake - Original");
}

TEST_F(PagesBrowser, WallpaperPickerTakesImagesOnlyAndSetsTheBorder) {
    app.on("Display Settings");
    // Counted with the display page already open, since a pick must return there and not to the
    // main menu.
    const std::size_t depth = app.fe->pages.pages.size();
    app.fe->display.wallpaper = root + "/b/pic.png";
    app.on("Choose Wallpaper Image...");
    EXPECT_EQ(app.top().title, "SELECT WALLPAPER");
    EXPECT_EQ(app.top().subtitle, shown(root + "/b"));
    // A wallpaper is a file: no folder to pick.
    EXPECT_EQ(listing(app), (Labels{"..  (up one folder)", "[zsub]", "photo.jpeg", "pic.png"}));
    app.on("[zsub]");
    // Moving builds a new page, which must keep the rule that folders cannot be picked.
    EXPECT_EQ(app.row("[ Use this folder ]"), -1);
    app.on("..  (up one folder)");
    app.on("photo.jpeg");
    EXPECT_EQ(app.fe->pages.pages.size(), depth);
    EXPECT_EQ(app.top().title, "DISPLAY SETTINGS");
    EXPECT_EQ(app.fe->display.wallpaper, shown(root + "/b/photo.jpeg"));
    EXPECT_EQ(app.fe->display.border, "image");
    EXPECT_EQ(app.value("Choose Wallpaper Image..."), "photo.jpeg");
    // The empty default would come back if the border had changed in the display state but not in
    // the settings.
    EXPECT_EQ(app.fe->settings.get_string("display.border", ""), "image");
    app.draw();  // the menus try the wallpaper; a file that is no image draws as missing

    // Nothing chosen yet: Pictures in the home folder, or home when there is none.
    app.fe->display.wallpaper.clear();
    app.on("Choose Wallpaper Image...");
    EXPECT_EQ(app.top().subtitle, shown(frontend_env::home()));
    app.send(UiEventKind::back);
    std::filesystem::create_directories(frontend_env::home() + "/Pictures");
    // The start folder is chosen when the picker opens, so it is opened again after Pictures is
    // created.
    app.on("Choose Wallpaper Image...");
    EXPECT_EQ(app.top().subtitle, shown(frontend_env::home() + "/Pictures"));
}

}  // namespace
