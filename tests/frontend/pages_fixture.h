// An lv::Frontend started under the dummy drivers on the process's
// temporary HOME with one or two fake editions, and the few moves the page
// tests make: find a row by its label, send UI events, answer dialogs.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "frontend/frontend.h"
#include "frontend/pages/pages.h"
#include "tests/common/frontend_env.h"
#include "tests/common/fake_adapter.h"

namespace pages_test {

inline void touch(const std::string& path, std::size_t bytes = 0) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
}

inline std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// The fake adapter, with commands that can be made to fail.
class Adapter : public fake::Adapter {
public:
    Adapter(fake::Config c, bool fail) : fake::Adapter(std::move(c)), fail_commands(fail) {}
    bool run_command(const std::string& id, std::string& message) override {
        ran_commands.push_back(id);
        message = fail_commands ? "failed " + id : "ran " + id;
        return !fail_commands;
    }
    bool fail_commands;
};

// The URLs the pages handed to the system, in order (none reaches it).
inline std::vector<std::string>& opened_urls() {
    static std::vector<std::string> urls;
    return urls;
}

class App {
public:
    // Edition configurations, editable before start().
    fake::Config cfg[2] = {fake::edition(0), fake::edition(1)};
    std::string profile[2] = {R"({"gameplay_note": "Set it in the service menu."})", "{}"};
    bool commands_fail = false;
    // Start on the files an earlier App of this test left (a second instance).
    bool keep_files = false;
    // When set, the settings file holds this text at start.
    std::string settings_text;
    // Where start(.., true) puts the set, below HOME.
    std::string rom_at = "Downloads/fake.zip";
    // The command line's arguments after the program's name.
    std::vector<std::string> args;
    std::unique_ptr<lv::Frontend> fe;

    // A ROM "set" for the fake adapter is any existing .zip; with_rom puts
    // one at rom_at, in Downloads unless a test moves it.
    bool start(int editions, bool with_rom) {
        const std::string home = frontend_env::home();
        std::error_code ec;
        // Settings, saves and sets of an earlier test of this process go.
        const std::filesystem::path data = std::filesystem::path(home).parent_path() / "data";
        if (!keep_files) {
            std::filesystem::remove_all(home, ec);
            std::filesystem::remove_all(data, ec);
        }
        std::filesystem::create_directories(data, ec);
        std::filesystem::create_directories(home + "/Downloads", ec);
        if (with_rom) touch(home + "/" + rom_at, 10);
        if (!settings_text.empty())
            std::ofstream(lv::path_join(lv::data_dir("fake_game"), "settings.json"), std::ios::binary) << settings_text;
        opened_urls().clear();
        lv::open_url = [](const std::string& url) { opened_urls().push_back(url); };
        fe = std::make_unique<lv::Frontend>();
        fe->game_id = "fake_game";
        fe->title = "Fake Program";
        for (int e = 0; e < editions; ++e) {
            lv::Edition ed;
            ed.id = e == 0 ? "original" : "extra";
            ed.short_name = e == 0 ? "Original" : "Extra";
            ed.title = cfg[e].info.title;
            ed.description = e == 0 ? "The first release" : "The revised release";
            ed.profile = profile[e].c_str();
            fake::Config c = cfg[e];
            const bool fail = commands_fail;
            ed.factory = [c, fail] { return std::make_unique<Adapter>(c, fail); };
            fe->editions.push_back(std::move(ed));
        }
        char prog[] = "zephra";
        std::vector<char*> argv{prog};
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        return fe->init(int(argv.size()) - 1, argv.data()) == 0;
    }

    // Releases what init made but leaves SDL up for the other tests of the process.
    ~App() {
        if (!fe) return;
        fe->saves.release_thumbnails();
        fe->audio.close();
        fe->video.set_renderer(nullptr);
        fe->gfx.release();
        if (fe->renderer) SDL_DestroyRenderer(fe->renderer);
        if (fe->window) SDL_DestroyWindow(fe->window);
        fe->renderer = nullptr;
        fe->window = nullptr;
        fe.reset();
    }

    fake::Adapter& adapter() { return static_cast<fake::Adapter&>(*fe->adapter); }
    lv::Page& top() { return *fe->pages.top(); }

    static bool shown(const lv::MenuItem& m) { return !m.visible || m.visible(); }

    // Labels of the rows that take space now (headers included).
    std::vector<std::string> labels(const lv::Page& p) const {
        std::vector<std::string> out;
        for (const lv::MenuItem& m : p.items)
            if (shown(m)) out.push_back(m.label);
        return out;
    }
    std::vector<std::string> labels() { return labels(top()); }

    int row(const std::string& label) {
        const lv::Page& p = top();
        for (std::size_t i = 0; i < p.items.size(); ++i)
            if (p.items[i].label == label && shown(p.items[i])) return int(i);
        return -1;
    }
    lv::MenuItem& item(const std::string& label) {
        const int r = row(label);
        EXPECT_GE(r, 0) << "no row " << label << " on " << top().title;
        return top().items[std::size_t(r < 0 ? 0 : r)];
    }
    std::string value(const std::string& label) {
        lv::MenuItem& m = item(label);
        if (m.get_text) return m.get_text();
        if (m.get_choice) return m.get_choice();
        if (m.get_bool) return m.get_bool() ? "on" : "off";
        if (m.get_value) return m.format ? m.format(m.get_value()) : lv::format("%.2f", m.get_value());
        return "";
    }

    void send(int kind, bool repeat = false) { fe->handle_ui_event(lv::UiEvent{kind, repeat, false}); }
    // Selects the row by label and sends the event to it.
    void on(const std::string& label, int kind = lv::UiEventKind::accept) {
        const int r = row(label);
        ASSERT_GE(r, 0) << "no row " << label << " on " << top().title;
        top().selected = r;
        send(kind);
    }

    // The open confirmation, checked for its shape; confirm or cancel it.
    void answer(bool yes) {
        ASSERT_TRUE(fe->dialog.open);
        ASSERT_EQ(fe->dialog.buttons.size(), 2u);
        EXPECT_EQ(fe->dialog.buttons[1], "Cancel");
        EXPECT_EQ(fe->dialog.selection, 1);  // Cancel preselected
        if (yes) send(lv::UiEventKind::left);
        send(lv::UiEventKind::accept);
        EXPECT_FALSE(fe->dialog.open);
    }

    std::string last_toast() const { return fe->toasts.empty() ? "" : fe->toasts.back().text; }
    bool last_toast_error() const { return !fe->toasts.empty() && fe->toasts.back().is_error; }

    // Game frames, so that there is a picture to save.
    void play(int frames = 1) {
        for (int i = 0; i < frames; ++i) fe->run_frame(true, false);
    }

    // Draws one whole window image as the main loop does.
    void draw() {
        fe->advance_frame();
        fe->draw_frame();
    }
};

}  // namespace pages_test
