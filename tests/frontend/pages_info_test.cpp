// Extras, about, text and licences pages over fake editions.
#include "host/testing.h"
#include "pages_fixture.h"

namespace {

using lv::FrontendMode;
using lv::UiEventKind;
using pages_test::App;
using Labels = std::vector<std::string>;

// The two flags at the end are used by the command test below: the first marks a command that
// starts the game before it runs, the second one that asks for confirmation.
const std::vector<lv::AdapterCommand> commands = {
    {"coin", "Service Coin", "Adds a credit.", true, false},
    {"factory", "Factory Reset", "Clears the EEPROM.", false, true},
};

TEST(PagesExtras, RowsForCommandsFeaturesAndEditions) {
    struct Case {
        int editions;
        bool with_commands;
        bool gadgets;
        std::vector<std::string> file_names;
        Labels rows;
        std::string rom_help;
    };
    // Two editions swap the single file row for ROM Configuration. Commands come before every
    // other row, and switching gadgets off drops their row. The file help names only the first of
    // several file names, or just "the game" when there are none.
    const Case cases[] = {
        {2,
         false,
         true,
         {"fake.zip"},
         {"Gadgets", "ROM Configuration", "Open Screenshots Folder", "Open Data Folder", "Licences"},
         "Set or check the ROM set of every edition."},
        {1,
         true,
         false,
         {"fake.zip", "other.zip"},
         {"Service Coin", "Factory Reset", "Change Game File...", "Open Screenshots Folder", "Open Data Folder",
          "Licences"},
         "Pick a different copy of fake.zip."},
        {1,
         false,
         true,
         {},
         {"Gadgets", "Change Game File...", "Open Screenshots Folder", "Open Data Folder", "Licences"},
         "Pick a different copy of the game."},
    };
    for (const Case& c : cases) {
        App app;
        if (c.with_commands) app.cfg[0].commands = commands;
        app.cfg[0].content.file_names = c.file_names;
        ASSERT_TRUE(app.start(c.editions, true));
        if (c.file_names.empty()) {  // nothing to search for: load it by hand
            // With no file names init has no set to find, although the file is in Downloads. Once
            // it is loaded by hand, the main menu has to be shown so that the Extras row can be
            // found on the top page.
            ASSERT_TRUE(app.fe->load_content(frontend_env::home() + "/Downloads/fake.zip"));
            app.fe->show_main_menu();
        }
        // Set on the running frontend and before Extras is opened, so the Gadgets row is already
        // present or gone when the labels are read.
        app.fe->features.gadgets = c.gadgets;
        // The menu's row names what the page holds, the game's commands first.
        EXPECT_EQ(app.item("Extras").help, c.with_commands
                                               ? "Service Coin, Factory Reset, screenshots, data folders and more."
                                               : "Screenshots, data folders and more.");
        app.on("Extras");
        EXPECT_EQ(app.top().title, "EXTRAS");
        EXPECT_EQ(app.labels(), c.rows);
        const std::string rom_row = c.editions == 2 ? "ROM Configuration" : "Change Game File...";
        EXPECT_EQ(app.item(rom_row).help, c.rom_help);
        EXPECT_TRUE(app.item(rom_row).opens_page);
        EXPECT_EQ(app.item("Open Screenshots Folder").help, lv::path_join(app.fe->edition_dir, "screenshots"));
        EXPECT_EQ(app.item("Open Data Folder").help, "Settings, saves and high scores: " + app.fe->edition_dir);
        // Each hands its folder to the system's file manager, the screenshots folder made first.
        const std::string shots = lv::path_join(app.fe->edition_dir, "screenshots");
        app.on("Open Screenshots Folder");
        app.on("Open Data Folder");
        // start() empties this list and replaces the opener with a recorder, so each case sees
        // just its own two folders, in the order they were opened.
        EXPECT_EQ(pages_test::opened_urls(),
                  (std::vector<std::string>{lv::file_url(shots), lv::file_url(app.fe->edition_dir)}));
        EXPECT_TRUE(lv::is_directory(shots));
        if (c.with_commands) {
            EXPECT_EQ(app.item("Factory Reset").help, "Clears the EEPROM.");
        }
    }
}

TEST(PagesExtras, CommandsConfirmWhenAskedAndStartTheGameWhenTheyBelongToIt) {
    App app;
    app.cfg[0].commands = commands;
    ASSERT_TRUE(app.start(1, true));
    app.on("Extras");
    app.on("Factory Reset");
    EXPECT_EQ(app.fe->dialog.title, "Factory Reset");
    EXPECT_EQ(app.fe->dialog.text, "Are you sure?");
    EXPECT_EQ(app.fe->dialog.buttons[0], "Yes");
    // Cancel is preselected, so answering no is a plain accept. The command must not have run.
    app.answer(false);
    EXPECT_TRUE(app.adapter().ran_commands.empty());
    app.on("Factory Reset");
    app.answer(true);
    // The whole list is compared, which also shows that the cancelled attempt left nothing behind
    // and the confirmed one ran once.
    EXPECT_EQ(app.adapter().ran_commands, std::vector<std::string>{"factory"});
    EXPECT_EQ(app.fe->mode, FrontendMode::main_menu);  // not a game command
    // The toast carries the message that run_command filled in.
    EXPECT_EQ(app.last_toast(), "ran factory");

    // Taken as a baseline because starting up may already have reset the adapter; only the one
    // extra reset counts.
    const int resets = app.adapter().resets;
    app.on("Service Coin");
    EXPECT_EQ(app.fe->mode, FrontendMode::playing);  // started from power-on first
    EXPECT_EQ(app.adapter().resets, resets + 1);
    // Runs without a dialog, and the earlier "factory" is still in the list, so only the last
    // entry is compared.
    EXPECT_EQ(app.adapter().ran_commands.back(), "coin");
    EXPECT_TRUE(app.fe->pages.pages.empty());
}

TEST(PagesExtras, LicencesAreEightLinesNamingWhatTheProgramUses) {
    App app;
    ASSERT_TRUE(app.start(1, true));
    app.on("Extras");
    app.on("Licences");
    EXPECT_EQ(app.top().title, "LICENCES");
    EXPECT_TRUE(app.top().wide);
    EXPECT_EQ(app.top().items.size(), 8u);
    std::string all;
    for (const lv::MenuItem& m : app.top().items) {
        EXPECT_EQ(m.kind, lv::ItemKind::info);
        // Joined into one text so that the names can be searched without fixing which row holds
        // them. The newline keeps a name from matching across two rows.
        all += m.label + "\n";
    }
    for (const char* name : {"SDL2 (zlib licence)", "zlib", "libzip (BSD-3-Clause)", "stb_image_write (public domain)",
                             "nlohmann/json (MIT)", "libpng", "libjpeg-turbo", "Independent JPEG Group",
                             "SIL Open Font Licence 1.1", "C64", "Inter", "68000-family interpreter", "not included"})
        EXPECT_NE(all.find(name), std::string::npos) << name;
    // Drawn as bytes: nothing outside printable ASCII.
    for (unsigned char ch : lv::licences_text()) EXPECT_TRUE(ch == '\n' || (ch >= 32 && ch < 127));
    app.send(UiEventKind::back);
    EXPECT_EQ(app.top().title, "EXTRAS");
}

TEST(PagesText, OneRowPerLine) {
    App app;
    ASSERT_TRUE(app.start(1, true));
    struct Case {
        const char* text;
        Labels rows;
    };
    // Rows are the pieces between newlines, so n newlines give n + 1 rows. An empty line keeps its
    // row, and a newline at the end adds an empty one: "one\n" gives "one" and "".
    const Case cases[] = {
        {"one\ntwo\nthree", {"one", "two", "three"}},
        {"one\n\nthree", {"one", "", "three"}},
        {"one\n", {"one", ""}},
        {"single", {"single"}},
    };
    for (const Case& c : cases) {
        // The page is only built, never opened, so its labels are read from the page itself and
        // not from the top of the stack.
        auto p = app.fe->page_text("T", c.text);
        EXPECT_EQ(app.labels(*p), c.rows) << c.text;
        EXPECT_TRUE(p->wide);
        for (const lv::MenuItem& m : p->items) {
            // Called without a check, so every row needs a text getter even though its value is
            // empty.
            EXPECT_EQ(m.get_text(), "");
            EXPECT_EQ(m.help, "");
        }
        EXPECT_FALSE(p->event_hook);
        EXPECT_FALSE(p->draw_hook);
    }
}

TEST(PagesAbout, FactsOfTheGameTheSetAndTheProgram) {
    for (bool with_info : {false, true}) {
        App app;
        // Must be set before start(), which copies the configuration into the adapter's factory.
        if (with_info) app.cfg[0].info_rows = {{"Main CPU", "68EC020"}, {"Sound", "ES5505"}};
        ASSERT_TRUE(app.start(1, true));
        app.on("About");
        EXPECT_EQ(app.top().title, "ABOUT");
        EXPECT_TRUE(app.top().wide);
        const Labels base = {"Title", "Original release", "Hardware"};
        Labels expect = base;
        // The adapter's own rows go between the fixed facts of the game and those of the file and
        // program, so the expected list is built in that order.
        if (with_info) expect.insert(expect.end(), {"Main CPU", "Sound"});
        expect.insert(expect.end(), {"Game file", "Frontend", "Renderer", "Platform"});
        EXPECT_EQ(app.labels(), expect);
        EXPECT_EQ(app.value("Title"), "Fake - Original");
        EXPECT_EQ(app.value("Original release"), "Nobody  2001");
        EXPECT_EQ(app.value("Hardware"), "Fake board");
        EXPECT_EQ(app.value("Game file"), "fake.zip");
        // The row shows just the file name; the full path is left to the help.
        EXPECT_EQ(app.item("Game file").help, app.fe->content_path);
        EXPECT_EQ(app.value("Frontend"), "Lumivane 1.0.0");
        // The size is read from the running frontend, so the test does not depend on one window
        // size.
        EXPECT_EQ(app.value("Renderer"), lv::format("software  %dx%d", app.fe->gfx.width, app.fe->gfx.height));
        EXPECT_EQ(app.value("Platform"), zkhost::test::windows() ? "Windows" : "Linux");
        if (with_info) {
            EXPECT_EQ(app.value("Sound"), "ES5505");
        }
    }
    App two;
    ASSERT_TRUE(two.start(2, true));
    two.on("About");
    // With two editions loaded the first is the current one, and its title is the one start() took
    // from cfg[0].
    EXPECT_EQ(two.value("Title"), "Fake - Original");  // the edition's title
}

}  // namespace
