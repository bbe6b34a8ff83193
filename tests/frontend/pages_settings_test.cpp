// Display, CRT, audio and gameplay settings pages: the rows each game and
// feature set gives, the values they show and what their setters store.
#include "pages_fixture.h"

namespace {

using lv::FrontendMode;
using lv::UiEventKind;
using pages_test::App;
using Labels = std::vector<std::string>;

// Drives the settings pages as a player would: each test starts an App, opens pages or builds them
// directly, sends events to rows by label, and compares what the row shows with the live field in
// the Frontend. Many checks then go through this helper, which rereads the settings file from
// disk, so they show that a setter also saved and did not just change memory. It yields null JSON
// when the file cannot be read and a discarded value when it does not parse, since parse
// exceptions are turned off. The later tests leave the pages aside for save, apply and reset, and
// the last one walks the whole key table.
nlohmann::json saved_settings(App& app) {
    std::vector<std::uint8_t> bytes;
    if (!lv::read_file(app.fe->settings.path, bytes)) return nullptr;
    return nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
}

TEST(PagesDisplay, RowsFollowTheGameAndTheRenderer) {
    // Rotation 0 must give no Orientation row and rotation 90 must give one, placed right after
    // V-Sync. The rotation is set before start().
    for (int rotation : {0, 90}) {
        App app;
        app.cfg[0].info.rotation = rotation;
        ASSERT_TRUE(app.start(1, true));
        app.on("Display Settings");
        EXPECT_EQ(app.top().title, "DISPLAY SETTINGS");
        Labels expect = {"SCREEN", "Fullscreen", "V-Sync"};
        if (rotation) expect.push_back("Orientation");
        expect.insert(expect.end(), {"Aspect Ratio", "Integer Scaling", "Filter", "CRT Effects", "COLOUR", "Brightness",
                                     "Gamma", "BORDER & INTERFACE", "Border", "Choose Wallpaper Image...",
                                     "Interface Theme", "Accent Colour", "Reset Display Settings"});
        EXPECT_EQ(app.labels(), expect) << rotation;
        if (rotation) {
            EXPECT_EQ(app.item("Orientation").choices[0].second, "Cabinet (TATE)");
        }
        EXPECT_EQ(app.item("Interface Theme").help, "Colours of menus and gadgets. Add your own in themes/*.json.");
        // The page is not opened again after the flag changes, so row visibility has to follow the
        // feature on a page already on screen.
        app.fe->features.crt_shader = false;
        EXPECT_EQ(app.row("CRT Effects"), -1);
    }
}

TEST(PagesDisplay, PictureSizeShowsOnlyWhenItCanApplyAndStepsInPercent) {
    App app;
    ASSERT_TRUE(app.start(1, true));
    app.on("Display Settings");
    lv::DisplaySettings& v = app.fe->display;
    // Set on the field so that the row starts hidden whatever the default is; the toggle below
    // then has to bring it back.
    v.integer_scaling = true;
    EXPECT_EQ(app.row("Picture Size"), -1);
    app.on("Integer Scaling");
    EXPECT_FALSE(v.integer_scaling);
    ASSERT_GE(app.row("Picture Size"), 0);
    EXPECT_EQ(app.value("Picture Size"), "100%");
    // The step is 5%, so ten presses go from 100% to 50% and the last two would reach 40%. Ending
    // at 50% shows that the slider stops at its lower end.
    for (int i = 0; i < 12; ++i) app.on("Picture Size", UiEventKind::left);
    EXPECT_EQ(app.value("Picture Size"), "50%");
    app.on("Picture Size", UiEventKind::right);
    EXPECT_EQ(app.value("Picture Size"), "55%");
    // Stretching also hides Picture Size, but hiding must not reset it: the zoom is still 55% when
    // the original ratio returns.
    app.on("Aspect Ratio", UiEventKind::left);  // original -> stretch, wrapping
    EXPECT_EQ(v.aspect_mode, "stretch");
    EXPECT_EQ(app.row("Picture Size"), -1);
    app.on("Aspect Ratio", UiEventKind::right);
    EXPECT_EQ(app.value("Picture Size"), "55%");  // back with its old value
    // The file holds the zoom as a fraction, not as the percentage shown. The comparison allows
    // for rounding from the repeated steps.
    EXPECT_NEAR(saved_settings(app)["display"]["zoom"].get<double>(), 0.55, 1e-9);

    // More presses than the range has steps, so both sliders end at a limit: brightness at its
    // lowest, gamma at its highest.
    for (int i = 0; i < 25; ++i) app.on("Brightness", UiEventKind::left);
    EXPECT_EQ(app.value("Brightness"), "50%");
    for (int i = 0; i < 25; ++i) app.on("Gamma", UiEventKind::right);
    EXPECT_EQ(app.value("Gamma"), "1.60");
    EXPECT_EQ(app.value("CRT Effects"), "Off");
}

TEST(PagesDisplay, WindowTogglesSaveAtOnceAndWallpaperShowsItsName) {
    App app;
    ASSERT_TRUE(app.start(1, true));
    app.on("Display Settings");
    // Marked valid first, so that the false seen after the toggle can only come from the V-Sync
    // change dropping it.
    app.fe->video.gamma_lut_valid = true;
    app.on("V-Sync");
    EXPECT_FALSE(app.fe->display.vsync);
    EXPECT_FALSE(app.fe->video.gamma_lut_valid);
    EXPECT_EQ(saved_settings(app)["display"]["vsync"], false);
    EXPECT_EQ(app.value("Choose Wallpaper Image..."), "none");
    // Written to the field without using the row, so only the display is tested here: the full
    // path is kept and the row shows its last part.
    app.fe->display.wallpaper = "/pics/space.png";
    EXPECT_EQ(app.value("Choose Wallpaper Image..."), "space.png");
    app.on("Accent Colour");
    EXPECT_EQ(app.fe->accent, "cyan");
    EXPECT_EQ(saved_settings(app)["ui"]["accent"], "cyan");
}

TEST(PagesDisplay, ResetRestoresTheProfileButKeepsTheWindowSettings) {
    App app;
    // The profile gives a filter of its own, which lets the test tell a reset to the profile's
    // value from a reset to some other default.
    app.profile[0] = R"({"display": {"filter": "linear"}})";
    ASSERT_TRUE(app.start(1, true));
    app.on("Display Settings");
    EXPECT_EQ(app.fe->display.filter, "linear");
    // One step takes the filter from linear to sharp, and brightness and V-Sync are moved too. The
    // reset must undo filter and brightness but leave V-Sync off.
    app.on("Filter");
    app.on("V-Sync");
    app.on("Brightness", UiEventKind::right);
    EXPECT_EQ(app.fe->display.filter, "sharp");
    app.on("Reset Display Settings");
    EXPECT_EQ(app.fe->dialog.text, "Restore the default display settings?");
    EXPECT_EQ(app.fe->dialog.buttons[0], "Yes");
    // Counted while the question is open, so that a toast added by the answer itself would show as
    // a difference.
    const std::size_t toasts = app.fe->toasts.size();
    app.answer(true);
    EXPECT_EQ(app.fe->display.filter, "linear");
    EXPECT_DOUBLE_EQ(app.fe->display.brightness, 1.0);
    EXPECT_FALSE(app.fe->display.vsync);
    EXPECT_EQ(app.top().title, "DISPLAY SETTINGS");
    EXPECT_EQ(app.fe->toasts.size(), toasts) << "the fresh page shows the reset";
    // The file holds every display key, as the reset left it.
    const nlohmann::json saved = saved_settings(app);
    // Walks the key table instead of a fixed list, so a display key added later is checked as
    // well. Keys without a display field are skipped.
    for (const lv::SettingKey& row : lv::setting_keys()) {
        if (!row.display_field) continue;
        const nlohmann::json* stored = lv::json_find(saved, row.key);
        ASSERT_TRUE(stored) << row.key;
        EXPECT_EQ(*stored, lv::setting_field_value(lv::setting_field(row, *app.fe))) << row.key;
    }
    EXPECT_EQ(saved["display"]["filter"], "linear");
    EXPECT_EQ(saved["display"]["vsync"], false);
}

TEST(PagesCrt, EffectRowsWaitForTheSwitchAndPresetsSetTheirValues) {
    App app;
    ASSERT_TRUE(app.start(1, true));
    app.on("Display Settings");
    app.on("CRT Effects");
    EXPECT_EQ(app.top().title, "CRT EFFECTS");
    EXPECT_EQ(app.item("CRT Effects").help,
              "Simulate a 1990s arcade monitor. Scanlines follow the tube, so they run vertically in TATE.");
    lv::DisplaySettings& v = app.fe->display;
    // Remembered because the two presses that follow must have no effect. After the switch is
    // turned on, the same Scanlines press moves the value to 50%.
    const double scan = v.scanlines;
    app.on("Scanlines", UiEventKind::right);
    app.on("Mask", UiEventKind::right);
    EXPECT_DOUBLE_EQ(v.scanlines, scan);  // dimmed and inert while off
    EXPECT_EQ(v.mask, "none");
    app.on("CRT Effects");
    EXPECT_TRUE(v.crt);
    app.on("Scanlines", UiEventKind::right);
    EXPECT_NEAR(v.scanlines, 0.5, 1e-9);
    EXPECT_EQ(app.value("Scanlines"), "50%");

    // Presets are applied one after another on the same settings, so a value that the next preset
    // does not set carries over from before. The mask strength checked below is such a value.
    app.on("Preset: Consumer TV");
    EXPECT_EQ(v.mask, "shadow");
    EXPECT_DOUBLE_EQ(v.curvature, 0.6);
    app.on("Preset: Clean Arcade Monitor");
    EXPECT_DOUBLE_EQ(v.mask_strength, 0.35);  // unchanged by this preset
    EXPECT_DOUBLE_EQ(v.scanlines, 0.35);
    EXPECT_EQ(v.mask, "none");
    // Switched off by hand so that the preset has to turn the effects on itself, both in the live
    // field and in the file.
    v.crt = false;
    app.on("Preset: PVM");
    EXPECT_TRUE(v.crt);
    EXPECT_DOUBLE_EQ(v.mask_strength, 0.3);
    const nlohmann::json d = saved_settings(app)["display"];
    EXPECT_EQ(d["mask"], "aperture");
    EXPECT_EQ(d["crt"], true);
    // Going back shows the display page again, whose row must report the state set on the page
    // just left.
    app.send(UiEventKind::back);
    EXPECT_EQ(app.value("CRT Effects"), "On");
}

TEST(PagesAudio, RowsValuesAndDeviceReopening) {
    App app;
    ASSERT_TRUE(app.start(1, true));
    app.on("Audio Settings");
    EXPECT_EQ(app.top().title, "AUDIO SETTINGS");
    EXPECT_EQ(app.labels(), (Labels{"Master Volume", "Mute", "Output Device", "Latency", "Audio driver"}));
    EXPECT_EQ(app.value("Master Volume"), "100");
    app.on("Master Volume", UiEventKind::left);
    EXPECT_EQ(app.fe->audio.volume, 95);
    EXPECT_EQ(app.value("Master Volume"), "95");
    EXPECT_EQ(app.item("Output Device").choices[0], (std::pair<std::string, std::string>{"", "System default"}));
    // A new latency has to reach the device, so the setter opens it again; a nonzero id shows that
    // the opening worked.
    app.on("Latency", UiEventKind::right);
    EXPECT_EQ(app.fe->audio.latency, 2);
    EXPECT_NE(app.fe->audio.device_id, 0u);  // opened again
    EXPECT_EQ(saved_settings(app)["audio"]["latency"], 2);
    EXPECT_EQ(app.value("Audio driver"), "dummy");
    // The driver row keeps naming the driver with the device closed and adds that none is open.
    // Changing the output device after this must open one again.
    app.fe->audio.close();
    EXPECT_EQ(app.value("Audio driver"), "dummy (no device)");
    app.on("Output Device", UiEventKind::left);  // the last device, or "" again
    app.fe->audio.device.clear();
    app.on("Output Device", UiEventKind::right);
    EXPECT_NE(app.fe->audio.device_id, 0u);
}

TEST(PagesGameplay, AutofireRowsFollowThePlayersAndFeaturesHideRows) {
    App app;
    ASSERT_TRUE(app.start(2, true));
    app.on("Gameplay Settings");
    EXPECT_EQ(app.top().title, "GAMEPLAY SETTINGS");
    EXPECT_EQ(app.labels(),
              (Labels{"ASSISTS", "Autofire: Button A", "Autofire: Button B", "Rewind", "Fast-Forward Speed", "SESSION",
                      "Autosave on Exit", "Pause When Window Loses Focus", "Menu Preview Sound", "GAME OPTIONS",
                      "Difficulty, lives, extends"}));
    EXPECT_EQ(app.value("Difficulty, lives, extends"), "factory defaults");
    EXPECT_EQ(app.item("Difficulty, lives, extends").help, "Set it in the service menu.");

    // The key times the rate is 60 in each entry but Off: 2 x 30, 3 x 20, 4 x 15 and 6 x 10. A
    // larger key therefore means slower fire.
    EXPECT_EQ(app.item("Autofire: Button A").choices,
              (std::vector<std::pair<std::string, std::string>>{{"0", "Off"},
                                                                {"2", "30 per second"},
                                                                {"3", "20 per second"},
                                                                {"4", "15 per second"},
                                                                {"6", "10 per second"}}));
    // Player 1's button A is action 4, player 2's is 12 (same key hint).
    app.on("Autofire: Button A");
    // One row sets the same button for both players, so actions 4 and 12 change together while
    // action 13 stays at 0.
    EXPECT_EQ(app.fe->input.turbo[4], 2);
    EXPECT_EQ(app.fe->input.turbo[12], 2);
    EXPECT_EQ(app.fe->input.turbo[13], 0);
    // The first press goes from 2 to 0, which is Off, and the second wraps round to the last
    // choice, 6. The value read here is the key, not the label "10 per second".
    app.on("Autofire: Button A", UiEventKind::left);
    app.on("Autofire: Button A", UiEventKind::left);
    EXPECT_EQ(app.value("Autofire: Button A"), "6");
    EXPECT_EQ(app.fe->input.turbo[12], 6);

    app.on("Fast-Forward Speed", UiEventKind::right);
    EXPECT_EQ(app.fe->ff_speed, 4);
    EXPECT_EQ(saved_settings(app)["gameplay"]["ff_speed"], 4);

    // A made-up entry of three bytes, with the byte count set to match, gives the Rewind toggle
    // something to clear. Turning it on must empty the ring and zero the count together.
    app.fe->saves.ring.push_back({1, 2, 3});
    app.fe->saves.ring_bytes = 3;
    app.on("Rewind");
    EXPECT_TRUE(app.fe->saves.rewind_enabled);
    EXPECT_TRUE(app.fe->saves.ring.empty());
    EXPECT_EQ(app.fe->saves.ring_bytes, 0u);

    // Four features off take away four rows: Autosave on Exit, Rewind, Fast-Forward Speed and Menu
    // Preview Sound. The headings stay because each still has a row below it.
    app.fe->features.save_states = app.fe->features.rewind = false;
    app.fe->features.fast_forward = app.fe->features.attract_preview = false;
    EXPECT_EQ(app.labels(), (Labels{"ASSISTS", "Autofire: Button A", "Autofire: Button B", "SESSION",
                                    "Pause When Window Loses Focus", "GAME OPTIONS", "Difficulty, lives, extends"}));
}

TEST(PagesGameplay, NoteOnlyFromAStringInTheProfile) {
    // One profile lacks the note and the other has a number where text is expected. Both must drop
    // the heading along with the row, so no empty section is left.
    for (const char* profile : {"{}", R"({"gameplay_note": 5})"}) {
        App app;
        app.profile[0] = profile;
        ASSERT_TRUE(app.start(1, true));
        app.on("Gameplay Settings");
        EXPECT_EQ(app.row("GAME OPTIONS"), -1) << profile;
        EXPECT_EQ(app.row("Difficulty, lives, extends"), -1);
    }
}

}  // namespace

namespace {

// Every setting the application keeps in a field survives save and apply, and
// the display reset puts back exactly the display fields it names.
TEST(SettingsStore, FieldsRoundTripAndDisplayResetKeepsWindowChoices) {
    App app;
    ASSERT_TRUE(app.start(1, true));
    lv::Frontend& fe = *app.fe;
    lv::DisplaySettings& v = fe.display;
    v.aspect_mode = "stretch";
    v.integer_scaling = false;
    v.filter = "linear";
    v.vsync = false;
    v.fullscreen = true;
    v.crt = true;
    v.scanlines = 0.7;
    v.mask = "aperture";
    v.gamma = 1.4;
    v.zoom = 0.8;
    v.border = "black";
    v.wallpaper = "/pics/a.png";
    fe.audio.volume = 40;
    fe.audio.mute = true;
    fe.accent = "#112233";
    fe.autosave = false;
    fe.ff_speed = 6;
    // From here the stored settings hold the values above. The live fields are changed next
    // without saving, so the later apply has only the stored copy to bring them back from.
    fe.save_settings();
    const nlohmann::json saved = saved_settings(app);
    EXPECT_EQ(saved["display"]["aspect_mode"], "stretch");
    EXPECT_EQ(saved["display"]["fullscreen"], true);
    EXPECT_EQ(saved["audio"]["volume"], 40);
    EXPECT_EQ(saved["gameplay"]["ff_speed"], 6);
    EXPECT_EQ(saved["ui"]["accent"], "#112233");

    {
        // V-Sync, fullscreen, gamma and border are not put back here, so the checks after the
        // apply leave them out: they would pass even if nothing had been read.
        const lv::DisplaySettings d;
        v.aspect_mode = d.aspect_mode, v.integer_scaling = d.integer_scaling, v.filter = d.filter;
        v.crt = d.crt, v.scanlines = d.scanlines, v.mask = d.mask, v.zoom = d.zoom, v.wallpaper = d.wallpaper;
    }
    fe.audio.volume = 100;
    fe.audio.mute = false;
    fe.accent = "theme";
    fe.autosave = true;
    fe.ff_speed = 3;
    fe.apply_settings();
    EXPECT_EQ(v.aspect_mode, "stretch");
    EXPECT_FALSE(v.integer_scaling);
    EXPECT_EQ(v.filter, "linear");
    EXPECT_TRUE(v.crt);
    EXPECT_DOUBLE_EQ(v.scanlines, 0.7);
    EXPECT_EQ(v.mask, "aperture");
    EXPECT_DOUBLE_EQ(v.zoom, 0.8);
    EXPECT_EQ(v.wallpaper, "/pics/a.png");
    EXPECT_EQ(fe.audio.volume, 40);
    EXPECT_TRUE(fe.audio.mute);
    EXPECT_EQ(fe.accent, "#112233");
    EXPECT_FALSE(fe.autosave);
    EXPECT_EQ(fe.ff_speed, 6);

    // The stored flag is still true at this point. Applying must force the live one off, and the
    // save after it then writes false over the stored true.
    fe.features.crt_shader = false;
    fe.apply_settings();
    EXPECT_FALSE(v.crt) << "a flag stays off while its feature is off";
    fe.save_settings();
    EXPECT_EQ(saved_settings(app)["display"]["crt"], false) << "and is stored so";
    // Put back so that the reset below is not tested with the flag forced off.
    fe.features.crt_shader = true;

    // No profile is set in this test, so the reset must land on the values of a default-built
    // DisplaySettings. V-Sync, fullscreen and the wallpaper keep what was chosen above.
    fe.reset_display_settings();
    const lv::DisplaySettings defaults;
    EXPECT_EQ(v.aspect_mode, defaults.aspect_mode);
    EXPECT_EQ(v.integer_scaling, defaults.integer_scaling);
    EXPECT_EQ(v.filter, defaults.filter);
    EXPECT_EQ(v.crt, defaults.crt);
    EXPECT_DOUBLE_EQ(v.scanlines, defaults.scanlines);
    EXPECT_DOUBLE_EQ(v.gamma, defaults.gamma);
    EXPECT_EQ(v.border, defaults.border);
    EXPECT_FALSE(v.vsync);
    EXPECT_TRUE(v.fullscreen);
    EXPECT_EQ(v.wallpaper, "/pics/a.png");
    EXPECT_EQ(fe.audio.volume, 40) << "the display reset leaves the other settings";
}

// A value the program cannot use, and a flag the edition's profile forces
// off, are stored at the next save as the program uses them.
TEST(SettingsStore, TheNextSaveStoresTheValuesInForce) {
    App app;
    app.profile[0] = R"({"features": {"rewind": false}})";
    // Three cases in one file: a volume of the wrong type falls back to 100, rewind gives way to
    // the profile's false, and a speed of 12 is brought down to 8. The text is set before start()
    // so that it is there to be loaded.
    app.settings_text = R"({"audio": {"volume": "loud"}, "gameplay": {"rewind": true, "ff_speed": 12}})";
    ASSERT_TRUE(app.start(1, true));
    // Nothing is changed by hand first, so any difference in the file comes from loading alone.
    app.fe->save_settings();
    const nlohmann::json saved = saved_settings(app);
    EXPECT_EQ(saved["audio"]["volume"], 100);
    EXPECT_EQ(saved["gameplay"]["rewind"], false);
    EXPECT_EQ(saved["gameplay"]["ff_speed"], 8);
}

}  // namespace

// Every key that a settings page shows, walked through its row: changed
// there, found in the file under its key, read back from the file as the
// value in use, and reset (the display reset for the keys it restores, the
// row stepped back for the others).
TEST(SettingsTable, EveryRowSetsSavesReadsBackAndResets) {
    App app;
    app.cfg[0].info.rotation = 90;  // so that "Orientation" is shown
    ASSERT_TRUE(app.start(1, true));
    lv::Frontend& fe = *app.fe;
    // All six features on, so that no row is missing because its feature is.
    fe.features = {true, true, true, true, true, true};
    using Builder = std::unique_ptr<lv::Page> (lv::Frontend::*)();
    // The CRT page comes before the display page because both have a row called "CRT Effects": a
    // switch on the first, a way into that page on the second.
    const Builder builders[] = {&lv::Frontend::page_crt, &lv::Frontend::page_display, &lv::Frontend::page_audio,
                                &lv::Frontend::page_gameplay};
    int walked = 0, shown = 0;
    for (const lv::SettingKey& d : lv::setting_keys()) {
        // A key with an empty label has no row to walk, so it is left out of both counts.
        if (!*d.label) continue;
        ++shown;
        // A per-edition key is stored under a name made for the running edition, and the file
        // lookups below need that name.
        const std::string key = d.per_edition ? fe.edition_key(d.key) : std::string(d.key);
        SCOPED_TRACE(key);
        // What hides or dims the rows under test.
        fe.display.integer_scaling = false;
        // Picture Size needs the original ratio without integer scaling, and the CRT rows do
        // nothing while the effects are off. Set again for each key because the previous round may
        // have changed them.
        fe.display.aspect_mode = "original";
        fe.display.crt = true;
        fe.save_settings();
        const nlohmann::json initial = lv::setting_field_value(lv::setting_field(d, fe));
        // The first page whose row of that label edits a setting.
        fe.pages.pop_all();
        int r = -1;
        for (Builder b : builders) {
            fe.pages.push((fe.*b)());
            r = app.row(d.label);
            // A button with the right label only leads elsewhere, so the search goes on until the
            // row itself holds the setting. A page that does not match is popped before the next
            // is tried.
            if (r >= 0 && app.top().items[std::size_t(r)].kind != lv::ItemKind::button) break;
            fe.pages.pop_all();
            r = -1;
        }
        ASSERT_GE(r, 0) << "no page shows " << d.label;
        // This refers into the page's own item list, so all that is needed from it is worked out
        // before the first event is sent.
        const lv::MenuItem& m = app.top().items[std::size_t(r)];
        const bool one_choice = m.kind == lv::ItemKind::choice && m.choices.size() < 2;
        // A slider at its top cannot go right: with value 100, step 5 and maximum 100, 105 is too
        // much, so it is moved left instead. The small margin keeps rounding from ruling out a
        // last step that lands on the maximum.
        const bool at_max = m.kind == lv::ItemKind::slider && m.get_value() + m.step > m.max + 1e-9;
        const int there = m.kind == lv::ItemKind::toggle ? UiEventKind::accept
                          : at_max                       ? UiEventKind::left
                                                         : UiEventKind::right;
        // The opposite move undoes the first one. A toggle has no direction and is simply pressed
        // again.
        const int back = there == UiEventKind::accept ? there
                         : there == UiEventKind::left ? UiEventKind::right
                                                      : UiEventKind::left;
        app.on(d.label, there);
        const nlohmann::json set = lv::setting_field_value(lv::setting_field(d, fe));
        if (!one_choice) {
            EXPECT_NE(set, initial);
        }
        const nlohmann::json file = saved_settings(app);
        const nlohmann::json* stored = lv::json_find(file, key);
        // A row of one choice changes nothing, and nothing is written.
        if (!one_choice) {
            ASSERT_TRUE(stored);
            EXPECT_EQ(*stored, set);
        }
        // A separate Settings loaded from the file, so the value read cannot come from memory. It
        // gets the running profile so that both resolve keys under the same one.
        lv::Settings back_in;
        back_in.load(fe.settings.path);
        back_in.profile = fe.settings.profile;
        EXPECT_EQ(lv::read_setting(back_in, key), set);

        if (d.display_reset) {
            fe.pages.pop_all();
            fe.pages.push(fe.page_display());
            app.on("Reset Display Settings");
            app.answer(true);
        } else {
            app.on(d.label, back);
        }
        // The initial value was taken after the setup forced some fields, such as the CRT switch
        // to on, so it may differ from the built-in value that the reset restores.
        const nlohmann::json expect = d.display_reset ? lv::setting_builtin(d) : initial;
        EXPECT_EQ(lv::setting_field_value(lv::setting_field(d, fe)), expect);
        // Stored as it now stands, the reset's keys with their built-in values.
        const nlohmann::json after = saved_settings(app);
        ASSERT_TRUE(lv::json_find(after, key));
        EXPECT_EQ(*lv::json_find(after, key), expect);
        ++walked;
    }
    EXPECT_EQ(walked, shown);
    // Keeps the test from passing on an empty or badly shortened table, where the loop would check
    // little or nothing.
    EXPECT_GE(shown, 25);
}
