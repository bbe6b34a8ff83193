// Editions and ROM sets: activation, the candidate list of the search,
// loading, checking other editions through short-lived adapters, picking
// a set in the browser and switching editions.
#include <cctype>
#include <cstdlib>
#include <initializer_list>

#include "frontend/application.h"
#include "frontend/files.h"
#include "host/files.h"
#include "host/paths.h"
#include "host/process.h"

using nlohmann::json;

namespace lv {

namespace {

// Ties each edition to an adapter and a ROM set. Activating an edition builds its adapter and
// derives folders, profile, features and inputs from it; ensure_content then tries candidate paths
// in order of preference until one loads. Other editions are checked through a temporary adapter,
// so the running game is not disturbed. The outcome goes into content_status, one entry per
// edition, and a path that works is stored in the settings for the next start. Switching saves and
// clears the old edition's state before activating the new one.
bool has_accepted_extension(const std::string& path, const std::vector<std::string>& extensions) {
    if (extensions.empty()) return true;
    // Only the path is lowered, so the extensions passed in must already be in lower case.
    std::string low = path;
    for (char& c : low) c = char(std::tolower(static_cast<unsigned char>(c)));
    for (const std::string& ext : extensions)
        if (low.size() >= ext.size() && low.compare(low.size() - ext.size(), ext.size(), ext) == 0) return true;
    return false;
}

// Accepts search_paths as an array, as an object whose values are the paths, or as a single
// string. Anything else, including entries that are not strings, is passed over without an error.
void profile_search_paths(const json& profile, std::vector<std::string>& places) {
    if (!profile.is_object()) return;
    auto content = profile.find("content");
    if (content == profile.end() || !content->is_object()) return;
    auto sp = content->find("search_paths");
    if (sp == content->end()) return;
    std::vector<const json*> elements;
    if (sp->is_array() || sp->is_object()) {
        for (const json& v : *sp) elements.push_back(&v);
    } else if (!sp->is_null()) {
        elements.push_back(&*sp);
    }
    for (const json* v : elements) {
        if (!v->is_string()) continue;
        std::string s = v->get<std::string>();
        // "~/sets" becomes "sets" under the home folder. A bare "~" or "~name/sets" is kept as
        // written.
        if (s.rfind("~/", 0) == 0) s = path_join(home_dir(), s.substr(2));
        places.push_back(s);
    }
}

}  // namespace

std::string content_status_text(const Frontend& fe, int index) {
    if (index < 0 || std::size_t(index) >= fe.content_status.size()) return "Not checked";
    switch (fe.content_status[std::size_t(index)].code) {
    case ContentStatus::ready: return "Ready";
    case ContentStatus::problem: return "ROM problem";
    case ContentStatus::needed: return "ROM needed";
    default: return "Not checked";
    }
}

// Decides whether a failed candidate is worth reporting. The search also tries folders and files
// that merely happen to exist, and their errors would hide the one that concerns the wanted set.
bool matches_content_name(const std::string& candidate, const ContentRequirements& requirements,
                          const std::string& remembered, const std::string& explicit_path) {
    if (candidate == remembered || candidate == explicit_path) return true;
    if (requirements.file_names.empty()) return true;
    const std::string name = path_filename(candidate);
    const std::string& n0 = requirements.file_names.front();
    // For a first name of "abc.zip" both "abc.zip" and the folder "abc" match; the names after the
    // first are not considered.
    return name == n0 || name == n0.substr(0, n0.find('.'));
}

namespace {
// "<id>-<YYYYmmdd>-<HHMMSS>.png" or "<id>-<YYYYmmdd>-<HHMMSS>-<n>.png", as
// screenshots are named.
bool screenshot_name(const std::string& name) {
    static const std::string tail = ".png";
    if (name.size() <= tail.size() || name.compare(name.size() - tail.size(), tail.size(), tail) != 0) return false;
    // Digit groups from the end, each after a '-': `digits` long, any length when 0.
    const auto stamped = [&name](std::size_t at, std::initializer_list<std::size_t> groups) {
        for (const std::size_t digits : groups) {
            // Walks back over the digits that end at `at`; the group is then name[start, at).
            std::size_t start = at;
            while (start > 0 && std::isdigit(static_cast<unsigned char>(name[start - 1]))) --start;
            if (start == at || (digits && at - start != digits) || start == 0 || name[start - 1] != '-') return false;
            at = start - 1;
        }
        // Something must be left in front of the last '-', as the id may not be empty.
        return at > 0;
    };
    const std::size_t end = name.size() - tail.size();
    // The groups are listed from the back: "x-20240131-120000.png" matches 6 digits, then 8,
    // leaving "x". With a trailing "-2" the first attempt fails on the one-digit group and the
    // second takes it as the counter.
    return stamped(end, {6, 8}) || stamped(end, {0, 6, 8});
}
}  // namespace

// The index is used unchecked, so callers must pass a valid one. The order matters: the adapter
// supplies the id and requirements, the folder and profile follow from the edition, and the
// features need both adapter and profile.
void Frontend::activate_edition(int index) {
    active_edition = index;
    const Edition& ed = editions[std::size_t(index)];
    std::unique_ptr<GameAdapter> fresh = ed.factory ? ed.factory() : nullptr;
    adapter = std::move(fresh);
    if (!adapter) return;  // init reports it; nothing else runs without one
    game_info = adapter->game_info();
    game_features = adapter->features();
    requirements = adapter->content_requirements();
    // With a single edition its files lie directly in the data folder; with several, each has a
    // subfolder named by its id.
    edition_dir = multi_edition ? with_separator(path_join(data_dir, ed.id)) : data_dir;
    make_directories(edition_dir);
    load_profile(settings.profile, game_info.id, ed.profile, edition_dir);
    saves.init(edition_dir, game_info.id);
    // Only the program's own names, and only while no other instance may be writing them.
    if (alone()) {
        const std::vector<std::string> kept = adapter->persistent_files();
        zkhost::remove_stale_temporaries(edition_dir, [&kept](const std::string& name) {
            return std::find(kept.begin(), kept.end(), name) != kept.end();
        });
        zkhost::remove_stale_temporaries(
            saves.saves_dir,
            [this](const std::string& name) {
                // "slot_" and ".lvs" take 9 characters, so a longer name has at least one left for
                // the slot: "slot_3.lvs" has 10 and yields "3".
                return name.size() > 9 && name.compare(0, 5, "slot_") == 0 &&
                       name.compare(name.size() - 4, 4, ".lvs") == 0 &&
                       saves.valid_slot(name.substr(5, name.size() - 9));
            },
            true);
        zkhost::remove_stale_temporaries(path_join(edition_dir, "screenshots"), screenshot_name, true);
    }

    const json& prof = settings.profile;
    // For save states, the attract preview and fast forward the profile can only take away what
    // the adapter offers, never add it. Rewind also falls away when save states are off.
    features.save_states = game_features.save_states && profile_feature(prof, "save_states", true);
    features.rewind = features.save_states && profile_feature(prof, "rewind", true);
    features.gadgets = profile_feature(prof, "gadgets", true);
    features.crt_shader = render_targets && profile_feature(prof, "crt_shader", true);
    features.attract_preview = game_features.attract_preview && profile_feature(prof, "attract_preview", true);
    features.fast_forward = game_features.fast_forward && profile_feature(prof, "fast_forward", true);

    actions = adapter->inputs();
    // Marks the border in the list: the game's own inputs come before this index, the frontend's
    // hotkeys from it on.
    game_input_count = actions.size();
    for (const FrontendHotkey& h : frontend_hotkeys)
        actions.push_back(InputAction{h.id, h.label, 0, InputKind::button, ""});
    input.reset(actions);

    hotkey_prev.assign(frontend_hotkey_count, 0);
    action_state.clear();
    game_inputs.clear();
    loaded = false;
    content_error.clear();
    apply_settings();
    // Only with several editions is there a choice to remember for the next start.
    if (multi_edition) {
        settings.set("editions.last", ed.id);
        write_settings();
    }
}

// Returns existing files and folders, best first: the explicit path, the remembered one, then the
// known places in turn. Callers take the first that works, so the order of the pushes below is the
// order of preference.
std::vector<std::string> Frontend::content_search_dirs(const ContentRequirements& req, const json& profile,
                                                       const std::string& remembered,
                                                       const std::string& explicit_path) {
    std::vector<std::string> out;
    auto add = [&](const std::string& c, bool explicit_candidate) {
        // Lets callers pass an empty explicit or remembered path without testing it first.
        if (c.empty()) return;
        // One place spelt twice (on Windows, with either separator or in another case) is one candidate.
        for (const std::string& o : out)
            if (zkhost::same_place(o, c)) return;
        // A folder is taken as it is. A file needs an accepted extension unless the user named it
        // or it worked before, so a set with an unusual name can still be chosen by hand.
        if (is_directory(c) ||
            (is_regular_file(c) && (explicit_candidate || zkhost::same_place(c, explicit_path) ||
                                    zkhost::same_place(c, remembered) || has_accepted_extension(c, req.extensions))))
            out.push_back(c);
    };
    add(explicit_path, true);
    add(remembered, true);

    std::vector<std::string> places;
    const std::string base = base_dir();
    places.push_back(base);
    places.push_back(path_join(base, "roms"));
    // An AppImage runs from a temporary mount, so the program's base folder is not where the user
    // keeps the image; APPIMAGE holds the path of the image file itself.
    if (const std::string app = zkhost::env_or("APPIMAGE"); !app.empty()) {
        const std::string dir = path_parent(app);
        places.push_back(dir);
        places.push_back(path_join(dir, "roms"));
    }
    const std::string home = home_dir();
    for (const char* sub :
         {"Downloads", "roms", "Emulation/roms/arcade", "Emulation/roms/mame", "Emulation/roms/fbneo", "Documents"})
        places.push_back(path_join(home, sub));
    // The profile's places come last, so the built-in ones win when both hold a set.
    profile_search_paths(profile, places);

    for (const std::string& p : places)
        for (const std::string& n : req.file_names) {
            const std::string stem = n.substr(0, n.find('.'));
            // For "abc.zip" in /r this tries /r/abc.zip, /r/abc/abc.zip and the folder /r/abc.
            add(path_join(p, n), false);
            add(path_join(path_join(p, stem), n), false);
            add(path_join(p, stem), false);
        }
    return out;
}

// On failure only content_error is changed here; loaded, content_path and the settings still
// describe the previous set, which use_content_for relies on for its message.
bool Frontend::load_content(const std::string& path) {
    if (!adapter) return false;
    // A loader takes a path that is not there for a file it cannot read.
    if (!is_regular_file(path) && !is_directory(path)) {
        content_error = path_filename(path) + ": Not found. It may have been moved or deleted.";
        return false;
    }
    std::string error;
    if (!adapter->load_content(path, error)) {
        content_error = path_filename(path) + ": " + error;
        return false;
    }
    // Remembered where it is, not as typed: the next start may be from another folder.
    const std::string where = zkhost::absolute_path(path);
    loaded = true;
    content_path = where;
    content_error.clear();
    std::string persistent_problem;
    adapter->load_persistent(edition_dir, persistent_problem);
    // A problem with the persistent data is only shown; the set still counts as loaded.
    if (!persistent_problem.empty()) toast(persistent_problem, true);
    adapter->reset();
    settings.set(edition_key("content_path"), where);
    write_settings();
    content_status[std::size_t(active_edition)] = {ContentStatus::ready, where, "Ready"};
    return true;
}

// Tries the candidates until one loads. If none does, content_error and the edition's status tell
// apart a set that was found but refused (problem) from none found (needed).
bool Frontend::ensure_content(const std::string& explicit_path) {
    const std::string remembered = content_path;
    std::string problem;
    for (const std::string& c : content_search_dirs(requirements, settings.profile, remembered, explicit_path)) {
        if (load_content(c)) return true;
        // The first relevant error is kept, as it belongs to the most preferred candidate; each
        // later failure overwrites content_error.
        if (problem.empty() && matches_content_name(c, requirements, remembered, explicit_path))
            problem = content_error;
    }
    // Puts the chosen error back in place of the last one. It is empty when no failure concerned
    // the wanted set.
    content_error = problem;
    ContentStatus& st = content_status[std::size_t(active_edition)];
    if (!problem.empty())
        st = {ContentStatus::problem, content_path, problem};
    else
        st = {ContentStatus::needed, "", "Not configured"};
    return false;
}

void Frontend::push_after_scan(std::unique_ptr<Page> (Frontend::*make)()) {
    // Runs before the page is made, so that the page can be built from current statuses.
    for (int i = 0; i < int(editions.size()); ++i) scan_edition(i, false);
    pages.push((this->*make)());
}

// Without `search` a remembered path is the only one checked, which keeps a routine scan short;
// the full search runs when asked for or when nothing is remembered.
void Frontend::scan_edition(int index, bool search) {
    if (index < 0 || std::size_t(index) >= editions.size()) return;
    ContentStatus& st = content_status[std::size_t(index)];
    // A loaded set has already passed its adapter, so it needs no second check.
    if (index == active_edition && loaded) {
        st = {ContentStatus::ready, content_path, "Ready"};
        return;
    }
    const std::string remembered =
        index == active_edition ? content_path : settings.get_string(edition_key(index, "content_path"), "");
    const Edition& ed = editions[std::size_t(index)];
    std::unique_ptr<GameAdapter> probe = ed.factory ? ed.factory() : nullptr;
    if (!probe) return;  // nothing can check it: the status stays as it is
    // Exceptions are turned off, so a malformed profile comes back as a discarded value and is
    // replaced by an empty object: the search then goes on without the profile's places.
    json profile = json::parse(ed.profile ? ed.profile : "{}", nullptr, false, false);
    if (profile.is_discarded()) profile = json::object();
    const ContentRequirements req = probe->content_requirements();
    std::vector<std::string> candidates;
    if (search || remembered.empty())
        candidates = content_search_dirs(req, profile, remembered, "");
    else
        candidates.push_back(remembered);
    std::string problem_path, problem_text;
    bool have_problem = false;
    for (const std::string& c : candidates) {
        std::string error;
        if (probe->check_content(c, error)) {
            const std::string where = zkhost::absolute_path(c);
            st = {ContentStatus::ready, where, "Ready"};
            // The settings are written only when the path is new, not on every scan. A remembered
            // relative path counts as new, since `where` is absolute.
            if (where != remembered) {
                settings.set(edition_key(index, "content_path"), where);
                write_settings();
                if (index == active_edition) content_path = where;
            }
            return;
        }
        if (!have_problem && matches_content_name(c, req, remembered, "")) {
            have_problem = true;
            problem_path = c;
            problem_text = error;
        }
    }
    if (have_problem)
        st = {ContentStatus::problem, problem_path, problem_text};
    else
        st = {ContentStatus::needed, "", sentence("Not configured. Needs " + req.description)};
}

void Frontend::pick_content_for(int index) {
    if (index < 0 || std::size_t(index) >= editions.size()) return;
    const std::string remembered =
        index == active_edition ? content_path : settings.get_string(edition_key(index, "content_path"), "");
    // Starts beside the remembered set, or in Downloads when there is none.
    const std::string start = remembered.empty() ? path_join(home_dir(), "Downloads") : path_parent(remembered);
    // The callback runs later, when a file is picked, so it holds the index by value and
    // use_content_for checks it again.
    pages.push(page_browser(start, {".zip"}, "SELECT ROM SET - " + editions[std::size_t(index)].title,
                            [this, index](const std::string& picked) { use_content_for(index, picked); }));
}

void Frontend::use_content_for(int index, const std::string& path) {
    if (index < 0 || std::size_t(index) >= editions.size()) return;
    const Edition& ed = editions[std::size_t(index)];
    ContentStatus& st = content_status[std::size_t(index)];
    if (index == active_edition) {
        // Must come before the load, which replaces the running game's persistent data with that
        // of the new set.
        save_persistent();
        // Taken before the load, because the choice below depends on where the user came from.
        const std::int32_t before = mode;
        if (load_content(path)) {
            toast(ed.short_name + ": loaded " + path_filename(path));
            // A running or paused game has just been reset and the no-content page no longer
            // applies, so these go to the main menu. Otherwise the ROM page on top is rebuilt in
            // place.
            if (before == FrontendMode::playing || before == FrontendMode::paused ||
                before == FrontendMode::arrange_gadgets || mode == FrontendMode::no_content)
                show_main_menu();
            else if (!pages.pages.empty())
                pages.replace_top(page_roms(), true);
        } else {
            show_message("Could not use this file",
                         content_error + (loaded ? " The previous ROM set is still in use." : ""));
            st = {ContentStatus::problem, path, content_error};
        }
        return;
    }
    // An edition that is not active is only checked, not loaded; the stored path is there for when
    // it is activated.
    std::unique_ptr<GameAdapter> probe = ed.factory ? ed.factory() : nullptr;
    std::string error;
    if (!probe) {
        // No adapter to check with: the set is not taken.
        show_message("Could not use this file for " + ed.title, "This edition cannot be checked.");
    } else if (probe->check_content(path, error)) {
        const std::string where = zkhost::absolute_path(path);
        settings.set(edition_key(index, "content_path"), where);
        write_settings();
        st = {ContentStatus::ready, where, "Ready"};
        toast(ed.short_name + ": ROM set OK");
    } else {
        st = {ContentStatus::problem, path, error};
        show_message("Could not use this file for " + ed.title, error);
    }
    // Rebuilds the page after success and failure alike, as the status may have changed in either
    // case.
    if (!pages.pages.empty()) pages.replace_top(page_roms(), true);
}

void Frontend::request_switch(int index) {
    if (index < 0 || std::size_t(index) >= editions.size()) return;
    if (index == active_edition) {
        toast(editions[std::size_t(index)].title + " is already selected");
        return;
    }
    // Without a session there is no progress to lose, so no question is asked.
    if (!in_session()) {
        switch_edition(index, false);
        return;
    }
    std::string text = "End the current " + editions[std::size_t(active_edition)].short_name +
                       " session and switch to " + editions[std::size_t(index)].title + "?";
    if (features.save_states) {
        // The first button is preselected, since it keeps the progress. Cancel and the back input
        // both give index 2, which the callback ignores.
        show_dialog("Switch Edition", text + " Your progress can be saved to Continue first.",
                    {"Save & Switch", "Switch", "Cancel"}, 0, [this, index](int choice) {
                        if (choice == 0) switch_edition(index, true);
                        if (choice == 1) switch_edition(index, false);
                    });
    } else {
        // Here progress would be lost, so Cancel is preselected. With two buttons the plain switch
        // is index 0, not 1 as above.
        show_dialog("Switch Edition", text + " Unsaved progress will be lost.", {"Switch", "Cancel"}, 1,
                    [this, index](int choice) {
                        if (choice == 0) switch_edition(index, false);
                    });
    }
}

void Frontend::switch_edition(int index, bool save_first) {
    if (index == active_edition || index < 0 || std::size_t(index) >= editions.size()) return;
    if (loaded) {
        // Both saves need the old adapter and folder, so they come before anything is torn down.
        if (save_first && features.save_states && in_session()) save_state(autosave_slot);
        save_persistent();
    }
    audio.clear();
    saves.rewind_clear();
    saves.release_thumbnails();
    rewinding = fast_forward_held = false;
    save_settings();
    pages.pop_all();
    // This may run inside the dialog's own callback. That works because answer_dialog calls a
    // copy, so clearing the dialog does not destroy the function being executed.
    dialog = Dialog{};
    // Frees the old adapter first; activate_edition alone would build the new one while the old
    // still exists.
    adapter.reset();
    video.native_width = video.native_height = 0;
    video.pixels.clear();
    // Read now, because activate_edition overwrites game_info. The audio output is reopened only
    // if the rate differs, for example from 44100 to 48000.
    const int old_rate = game_info.sample_rate;
    activate_edition(index);
    if (game_info.sample_rate != old_rate) {
        audio.close();
        audio.open(game_info.sample_rate);
    }
    play_time = 0;
    frame_count = 0;
    input.wait_release = true;
    // The adapter is null when the edition has no factory or the factory returned nothing;
    // ensure_content must not be relied on then.
    if (adapter && ensure_content("")) {
        show_main_menu();
        toast(editions[std::size_t(index)].title + " selected");
    } else {
        mode = FrontendMode::no_content;
        pages.push(page_nocontent());
    }
    // Refreshes the status after the attempt: a loaded set is simply marked ready, while a missing
    // one gets the fuller text that says what the edition needs.
    scan_edition(index, false);
}

}  // namespace lv
