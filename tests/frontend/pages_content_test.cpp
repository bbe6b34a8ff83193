// Pages about ROM sets: the ROM-set-needed page, edition selection and ROM
// configuration, over fake editions on a temporary HOME.
#include "host/paths.h"
#include "pages_fixture.h"

namespace {

using lv::ContentStatus;
using lv::FrontendMode;
using lv::UiEventKind;
using pages_test::App;
using Labels = std::vector<std::string>;

TEST(PagesNoContent, OneEditionCannotBeClosedAndSearchesAgain) {
    App app;
    ASSERT_TRUE(app.start(1, false));
    EXPECT_EQ(app.fe->mode, FrontendMode::no_content);
    EXPECT_EQ(app.top().title, "GAME FILES NEEDED");
    EXPECT_EQ(app.top().subtitle, "A fake set.");
    EXPECT_EQ(app.labels(), (Labels{"Browse for fake.zip...", "Search Again", "Exit"}));
    for (int kind : {UiEventKind::back, UiEventKind::menu}) {
        app.send(kind);
        EXPECT_EQ(app.fe->pages.pages.size(), 1u);
        EXPECT_FALSE(app.fe->dialog.open);
    }
    app.draw();
    app.on("Search Again");
    EXPECT_EQ(app.last_toast(), "Not found");
    EXPECT_TRUE(app.last_toast_error());
    EXPECT_EQ(app.top().title, "GAME FILES NEEDED");
    EXPECT_EQ(app.top().selected, 1);  // rebuilt, selection kept
    pages_test::touch(frontend_env::home() + "/Downloads/fake.zip", 4);
    app.on("Search Again");
    EXPECT_EQ(app.fe->mode, FrontendMode::main_menu);
    EXPECT_EQ(app.top().title, "MAIN MENU");

    App quit;
    ASSERT_TRUE(quit.start(1, false));
    quit.on("Exit");
    EXPECT_FALSE(quit.fe->running);
}

// A set named on the command line that is not there is said, whether the
// search finds another one or not; one that is there says nothing.
TEST(PagesNoContent, ACommandLineSetThatDoesNotExistIsSaid) {
    const std::string missing = frontend_env::home() + "/nowhere/fake.zip";
    for (const bool other : {true, false}) {
        App app;
        app.args = {missing};
        ASSERT_TRUE(app.start(1, other));
        EXPECT_EQ(app.fe->loaded, other);
        // The set as given; the folder found as the program joins it ("~\Downloads" on Windows).
        EXPECT_EQ(app.last_toast(),
                  "The ROM set given on the command line, ~/nowhere/fake.zip, does not exist" +
                      (other ? "; fake.zip in " + lv::path_join("~", "Downloads") + " is used instead." : "."));
        EXPECT_TRUE(app.last_toast_error());
    }
    App app;
    app.args = {frontend_env::home() + "/Downloads/fake.zip"};
    ASSERT_TRUE(app.start(1, true));
    EXPECT_TRUE(app.fe->loaded);
    EXPECT_TRUE(app.fe->toasts.empty());
}

// That toast is read whole at every window size: "~" for the home folder,
// as many lines as the words take, none cut, for the toasts' time; also for
// a long path of many words, which the narrowest lines would not hold.
TEST(PagesNoContent, ACommandLineSetThatDoesNotExistIsSaidWhole) {
    struct Case {
        const char* asked;  // below HOME
        const char* set;    // the one found instead
        const char* rom_at;
    } cases[] = {
        {"Emulation/roms/arcade/zephrak_old.zip", "fake.zip", "Downloads/fake.zip"},
        {"Arcade Games/Original Boards/Zephra Kalvex (first release 1994)/zephrak original.zip", "zephrak.zip",
         "roms/zephrak.zip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        App app;
        app.cfg[0].content.file_names = {c.set};
        app.rom_at = c.rom_at;
        app.args = {frontend_env::home() + "/" + c.asked};
        ASSERT_TRUE(app.start(1, true));
        const std::string text = "The ROM set given on the command line, ~/" + std::string(c.asked) +
                                 ", does not exist; " + c.set + " in " + lv::path_join("~", lv::path_parent(c.rom_at)) +
                                 " is used instead.";
        EXPECT_EQ(app.last_toast(), text);
        for (const auto& [w, h] :
             {std::pair{640, 400}, {640, 480}, {984, 708}, {1280, 800}, {1920, 1080}, {500, 900}}) {
            SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
            SDL_SetWindowMinimumSize(app.fe->window, 1, 1);
            SDL_SetWindowSize(app.fe->window, w, h);
            SDL_PumpEvents();
            // Slid in, and near the end of its time.
            for (const double age : {0.5, lv::toast_seconds - 0.01}) {
                app.fe->toasts.back().time = app.fe->ui_time - age;
                std::vector<lv::DrawnText> log;
                app.fe->gfx.text_log = &log;
                app.draw();
                app.fe->gfx.text_log = nullptr;
                ASSERT_EQ(app.fe->toasts.size(), 1u);
                ASSERT_EQ(app.fe->pages.layout.toasts.size(), 1u);
                const SDL_FRect box = app.fe->pages.layout.toasts[0];
                std::string shown;
                for (const lv::DrawnText& t : log)
                    if (t.x >= box.x && t.x + t.w <= box.x + box.w && t.y >= box.y && t.y + t.size <= box.y + box.h) {
                        EXPECT_FALSE(t.cut) << t.text;
                        shown += (shown.empty() ? "" : " ") + t.text;
                    }
                EXPECT_EQ(shown, text);
                EXPECT_LE(box.x + box.w, float(w));
                EXPECT_LE(box.y + box.h, float(h));
            }
        }
        // No longer than any toast.
        app.fe->toasts.back().time = app.fe->ui_time - lv::toast_seconds - 0.01;
        app.draw();
        EXPECT_TRUE(app.fe->toasts.empty());
    }
}

// A set named by a path relative to the folder the program starts in is
// remembered where it is, so a start from another folder (a desktop
// launcher's) loads it again; so is one that a relative search place finds.
TEST(PagesNoContent, ARelativeCommandLineSetIsRememberedWhereItIs) {
    namespace fs = std::filesystem;
    struct Cwd {
        const fs::path was = fs::current_path();
        ~Cwd() { fs::current_path(was); }
    } cwd;
    const std::string here = frontend_env::scratch("here"), elsewhere = frontend_env::scratch("elsewhere");
    pages_test::touch(here + "/sets/fake.zip", 4);
    pages_test::touch(here + "/sets/fakex.zip", 4);
    auto remembered_whole = [](const std::string& path, const std::string& place) {
        return zkhost::to_path(path).is_absolute() && zkhost::same_place(path, place);
    };
    fs::current_path(zkhost::to_path(here));
    {
        App app;
        app.cfg[1].content.file_names = {"fakex.zip"};
        app.profile[1] = R"({"content": {"search_paths": ["sets"]}})";
        app.args = {"sets/fake.zip"};
        ASSERT_TRUE(app.start(2, false));
        ASSERT_TRUE(app.fe->loaded);
        EXPECT_TRUE(remembered_whole(app.fe->content_path, here + "/sets/fake.zip")) << app.fe->content_path;
        app.fe->scan_edition(1, true);
        const std::string extra = app.fe->settings.get_string("editions.extra.content_path", "");
        EXPECT_TRUE(remembered_whole(extra, here + "/sets/fakex.zip")) << extra;
        EXPECT_EQ(app.fe->content_status[1].path, extra);
    }
    fs::current_path(zkhost::to_path(elsewhere));
    App again;
    again.keep_files = true;
    ASSERT_TRUE(again.start(2, false));
    EXPECT_TRUE(again.fe->loaded);
    EXPECT_EQ(again.fe->mode, FrontendMode::main_menu);
    EXPECT_TRUE(remembered_whole(again.adapter().loaded_path, here + "/sets/fake.zip")) << again.adapter().loaded_path;
}

TEST(PagesNoContent, TwoEditionsOfferTheOthers) {
    App app;
    app.cfg[0].content.file_names = {"fake.zip", "fake_alt.zip"};
    ASSERT_TRUE(app.start(2, false));
    EXPECT_EQ(app.top().title, "ROM SET NEEDED");
    EXPECT_EQ(app.top().subtitle, "Fake - Original");
    EXPECT_EQ(app.labels(), (Labels{"Browse for fake.zip, fake_alt.zip...", "Search Again", "Select Edition",
                                    "ROM Configuration", "Exit"}));
    EXPECT_EQ(app.value("Select Edition"), "Original");
    app.on("Browse for fake.zip, fake_alt.zip...");
    EXPECT_EQ(app.top().title, "SELECT ROM SET - Fake - Original");
    app.send(UiEventKind::back);
    app.on("ROM Configuration");
    EXPECT_EQ(app.top().title, "ROM CONFIGURATION");
    app.send(UiEventKind::back);
    app.on("Select Edition");
    EXPECT_EQ(app.top().title, "SELECT EDITION");
    app.draw();
}

TEST(PagesEditions, StatusesAndSwitching) {
    App app;
    ASSERT_TRUE(app.start(2, true));
    const std::string path = app.fe->content_path;
    app.on("Select Edition");
    EXPECT_EQ(app.top().subtitle, "Current: Fake - Original");
    EXPECT_TRUE(app.top().wide);
    EXPECT_EQ(app.labels(), (Labels{"Fake - Original", "Fake - Extra", "ROM Configuration"}));
    EXPECT_EQ(app.value("Fake - Original"), "SELECTED  -  Ready");
    EXPECT_EQ(app.item("Fake - Original").help, "The first release.  ROM set: " + path);
    // The extra edition also accepts fake.zip, so its scan found the same file.
    EXPECT_EQ(app.value("Fake - Extra"), "Ready");

    app.on("Fake - Original");
    EXPECT_EQ(app.top().title, "MAIN MENU");
    EXPECT_EQ(app.last_toast(), "Fake - Original is already selected");
    EXPECT_FALSE(app.last_toast_error());

    app.on("Select Edition");
    app.on("Fake - Extra");  // outside a game: at once
    EXPECT_EQ(app.fe->active_edition, 1);
}

// An edition of another sample rate gets the output opened at its rate,
// whether a device was open at the switch or none was (one lost with no
// default to take over, say).
TEST(PagesEditions, ASwitchToAnotherRateOpensTheOutputAtIt) {
    App app;
    app.cfg[1].info.sample_rate = 22050;
    ASSERT_TRUE(app.start(2, true));
    lv::Frontend& fe = *app.fe;
    ASSERT_NE(fe.audio.device_id, 0u);
    ASSERT_EQ(fe.audio.rate, 44100);
    for (const bool open_before : {false, true}) {
        SCOPED_TRACE(open_before ? "a device open" : "no device open");
        if (!open_before) fe.audio.close();
        const int to = fe.active_edition == 0 ? 1 : 0;
        fe.switch_edition(to, false);
        ASSERT_EQ(fe.active_edition, to);
        EXPECT_NE(fe.audio.device_id, 0u);
        EXPECT_EQ(fe.audio.rate, to == 1 ? 22050 : 44100);
    }
}

TEST(PagesEditions, AnEditionWithoutASetSaysWhatItNeeds) {
    App app;
    app.cfg[1].content.file_names = {"fakex.zip"};
    ASSERT_TRUE(app.start(2, true));
    app.on("Select Edition");
    EXPECT_EQ(app.value("Fake - Extra"), "ROM needed");
    const std::string help = app.item("Fake - Extra").help;
    // The description already ends with a full stop; the status adds none.
    EXPECT_EQ(help, "The revised release.  Not configured. Needs A fake set.");
    // From the pause menu a switch asks first.
    app.send(UiEventKind::back);
    app.on("Start Game");
    app.play();
    app.fe->open_pause_menu();
    app.on("Switch Edition");
    app.on("Fake - Extra");
    EXPECT_TRUE(app.fe->dialog.open);
    EXPECT_EQ(app.fe->dialog.title, "Switch Edition");
    EXPECT_EQ(app.fe->active_edition, 0);
}

TEST(PagesRoms, RowsSearchAndForget) {
    App app;
    app.cfg[1].content.file_names = {"fakex.zip"};
    ASSERT_TRUE(app.start(2, true));
    app.on("ROM Configuration");
    EXPECT_EQ(app.top().subtitle, "Each edition is checked file by file (CRC32). Nothing is copied or changed.");
    EXPECT_EQ(app.labels(),
              (Labels{"Fake - Original  (selected)", "Status", "Location", "Browse...", "Search Automatically",
                      "Forget Location", "Fake - Extra", "Status", "Location", "Browse...", "Search Automatically"}));
    auto second = [&](const std::string& label) -> lv::MenuItem& {
        lv::Page& p = app.top();
        for (std::size_t i = p.items.size(); i-- > 0;)
            if (p.items[i].label == label) return p.items[i];
        return p.items[0];
    };
    EXPECT_EQ(second("Location").get_text(), "not set");
    EXPECT_EQ(second("Location").help, "A fake set.");
    EXPECT_EQ(second("Status").get_text(), "ROM needed");
    EXPECT_EQ(second("Browse...").help, "Pick fakex.zip or an unzipped folder for this edition.");
    EXPECT_EQ(app.item("Location").get_text(), app.fe->content_path);

    // The set in use cannot be forgotten.
    app.on("Forget Location");
    EXPECT_EQ(app.last_toast(), "This edition's ROM set is in use; switch editions first");
    EXPECT_TRUE(app.last_toast_error());

    // The other edition: nothing there, then a set appears.
    auto select_last = [&](const std::string& label) {
        lv::Page& p = app.top();
        for (std::size_t i = p.items.size(); i-- > 0;)
            if (p.items[i].label == label) {
                p.selected = int(i);
                return;
            }
    };
    select_last("Search Automatically");
    app.send(UiEventKind::accept);
    EXPECT_EQ(app.last_toast(), "Extra: nothing found");
    EXPECT_TRUE(app.last_toast_error());
    const std::string set = lv::path_join(lv::path_join(frontend_env::home(), "Downloads"), "fakex.zip");
    pages_test::touch(set, 4);
    select_last("Search Automatically");
    app.send(UiEventKind::accept);
    EXPECT_EQ(app.last_toast(), "Extra: ROM set found");
    EXPECT_EQ(app.fe->content_status[1].path, set);
    EXPECT_EQ(app.labels().size(), 12u);
    EXPECT_EQ(app.fe->settings.get_string("editions.extra.content_path", ""), set);

    select_last("Forget Location");
    const int sel = app.top().selected;
    app.send(UiEventKind::accept);
    EXPECT_EQ(app.fe->content_status[1].code, ContentStatus::needed);
    EXPECT_EQ(app.fe->content_status[1].text, "Not configured");
    EXPECT_EQ(app.labels().size(), 11u);
    EXPECT_NE(app.top().selected, sel);  // the hidden row passed on
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(lv::read_file(app.fe->settings.path, bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()).find("fakex.zip"), std::string::npos);
}

TEST(PagesRoms, SearchOnTheActiveEditionWithoutASetLoadsIt) {
    App app;
    ASSERT_TRUE(app.start(2, false));
    app.on("ROM Configuration");
    pages_test::touch(frontend_env::home() + "/Downloads/fake.zip", 4);
    app.on("Search Automatically");
    EXPECT_EQ(app.last_toast(), "Original: found");
    EXPECT_EQ(app.fe->mode, FrontendMode::main_menu);
    EXPECT_TRUE(app.fe->loaded);
}

TEST(PagesRoms, ForgetLeavesAMisshapenSettingAlone) {
    App app;
    app.cfg[1].content.file_names = {"fakex.zip"};
    ASSERT_TRUE(app.start(2, true));
    // The file holds it; the save goes over the file as it stands.
    app.fe->settings.user["editions"]["extra"] = "odd";
    const std::string text = lv::settings_text(app.fe->settings.user);
    ASSERT_TRUE(lv::write_file_atomic(app.fe->settings.path, text.data(), text.size()));
    app.fe->content_status[1] = {ContentStatus::problem, "/somewhere/fakex.zip", "Bad"};
    app.on("ROM Configuration");
    lv::Page& p = app.top();
    for (std::size_t i = p.items.size(); i-- > 0;)
        if (p.items[i].label == "Forget Location") {
            p.selected = int(i);
            break;
        }
    app.send(UiEventKind::accept);
    EXPECT_EQ(app.fe->settings.user["editions"]["extra"], "odd");
    EXPECT_EQ(app.fe->content_status[1].code, ContentStatus::needed);
}

}  // namespace
