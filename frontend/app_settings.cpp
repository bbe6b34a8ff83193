// lv::Frontend's side of the settings, toasts, dialogs and save slots: every
// key read into the objects that use it and written back, the display
// reset, the control presets, and the members that wrap the foundations.
#include "frontend/application.h"
#include "frontend/files.h"

using nlohmann::json;

namespace lv {

namespace {

// Moves settings between the stored file and the live frontend objects, and reports what could not
// be written. The table from setting_keys drives both directions: apply_settings reads each bound
// row into its field, and held_settings collects the fields again for saving. A row without a gate
// counts as switched on. File writes report through report_write, which remembers failures by file
// so that repeated ones stay quiet, while save slots add the cases where the user must get an
// answer each time.
bool feature_on(const FeatureFlags& features, bool FeatureFlags::*gate) { return !gate || features.*gate; }

}  // namespace

// active_edition must be a valid index here; it is -1 while no edition is active.
std::string Frontend::edition_key(const std::string& name) const {
    return lv::edition_key(editions[std::size_t(active_edition)].id, name);
}

std::string Frontend::edition_key(int edition, const std::string& name) const {
    return lv::edition_key(editions[std::size_t(edition)].id, name);
}

void Frontend::apply_settings() {
    const Settings& s = settings;
    const std::string& edition = editions[std::size_t(active_edition)].id;
    for (const SettingKey& row : setting_keys()) {
        if (!(row.field || row.display_field)) continue;
        const SettingField field = setting_field(row, *this);
        // A display setting falls back to the value it has now.
        const json fallback = row.display_field ? setting_field_value(field) : json();
        set_setting_field(field,
                          read_setting(s, setting_key_for(row, edition), fallback, feature_on(features, row.gate)));
    }
    // Runs once all rows are read, because a row's fit receives the whole frontend and may look at
    // other fields.
    fit_settings();

    // The order layers the bindings: preset first, then default hotkeys, then the user's own input
    // object on top.
    input.apply_preset(settings.profile, s.get_string("input.preset", default_input_preset));
    input.give_default_hotkeys();
    if (const json* in = json_find(settings.user, "input"); in && in->is_object()) input.from_json(*in);

    gadgets.reset(game_features, settings.profile);
    if (const json* g = json_find(settings.user, "gadgets")) gadgets.from_settings(*g);
    // Taken last, so the snapshot has the fitted values, bindings and gadgets.
    settings.hold(held_settings());
}

void Frontend::fit_settings() {
    for (const SettingKey& row : setting_keys()) {
        // A gated row with a field must accept false, since that is what a missing feature forces
        // into it.
        if (!feature_on(features, row.gate) && (row.field || row.display_field))
            set_setting_field(setting_field(row, *this), false);
        if (row.fit) row.fit(*this);
    }
}

json Frontend::held_settings() {
    json held = json::object();
    for (const SettingKey& row : setting_keys()) {
        if (!row.written || !(row.field || row.display_field)) continue;
        if (row.per_edition && active_edition < 0) continue;  // no edition to hold it yet
        json value = setting_field_value(setting_field(row, *this));
        // Such a row must hold a string: get_ref throws for another JSON type. An empty one is
        // left out of the result.
        if (row.written_when_set && value.get_ref<const std::string&>().empty()) continue;
        held[row.per_edition ? edition_key(row.key) : std::string(row.key)] = std::move(value);
    }
    held["input"] = input.to_json();
    held["gadgets"] = gadgets.to_json();
    return held;
}

void Frontend::save_settings() {
    settings.record(held_settings(), kept_setting_member);
    write_settings();
}

bool Frontend::write_settings() {
    const bool ok = settings.save();
    report_write(settings.path, ok, "Settings not saved", settings.save_error);
    return ok;
}

// The edition folder is part of the report key, so each edition's failure is remembered
// separately.
void Frontend::save_persistent() {
    if (!loaded || !adapter) return;
    std::string reason;
    const bool ok = adapter->save_persistent(edition_dir, reason);
    report_write("eeprom:" + edition_dir, ok, "EEPROM not saved", reason);
}

void Frontend::report_write(const std::string& file, bool ok, const std::string& lead, const std::string& reason,
                            bool asked) {
    if (ok) {
        // Forgetting the failure lets the same reason be shown again if a later write fails.
        write_failures.erase(file);
        return;
    }
    // Updated even when the toast below is held back.
    last_failure = lead + ": " + reason;
    // What is written at every change fails the same way each time: said
    // once, and again only when the reason changes.
    const auto [at, first] = write_failures.try_emplace(file, last_failure);
    // Two failures in a row with the same reason give one toast; a changed reason, or a write the
    // user asked for, gives another.
    if (!first && at->second == last_failure && !asked) return;
    at->second = last_failure;
    SDL_Log("%s: %s (%s)", lead.c_str(), reason.c_str(), file.c_str());
    toast(last_failure, true);
}

void Frontend::reset_display_settings() {
    remove_display_overrides(settings);
    // Must come before apply_settings, which falls back to a display field's present value: with
    // the override removed, the old value would otherwise survive.
    for (const SettingKey& row : setting_keys())
        if (row.display_reset) set_setting_field(setting_field(row, *this), setting_builtin(row));
    apply_settings();
    // The removals pending make each display key this instance's change: written as it now stands.
    save_settings();
    if (!pages.pages.empty()) pages.replace_top(page_display(), true);
}

void Frontend::apply_input_preset(const std::string& name) {
    settings.set("input.preset", name);
    input.apply_preset_keeping_hotkeys(settings.profile, name);
    // Saved after the mapper has changed, so the bindings recorded are those of the new preset.
    save_settings();
    toast("Preset applied");
}

// The whole text goes to the log too: a toast too wide for the window is cut.
void Frontend::toast(const std::string& text, bool is_error) {
    SDL_Log("%s%s", is_error ? "error: " : "", text.c_str());
    add_toast(toasts, text, is_error, ui_time);
}

void Frontend::show_dialog(std::string t, std::string text, std::vector<std::string> buttons, int selection,
                           std::function<void(int)> on_choice) {
    lv::show_dialog(dialog, std::move(t), std::move(text), std::move(buttons), selection, std::move(on_choice));
}

void Frontend::confirm(std::string t, std::string text, std::function<void()> on_yes, std::string confirm_label) {
    confirm_dialog(dialog, std::move(t), std::move(text), std::move(on_yes), std::move(confirm_label));
}

void Frontend::show_message(std::string t, std::string text) { message_dialog(dialog, std::move(t), std::move(text)); }

void Frontend::save_state(const std::string& name) {
    // The slot is saved with the current picture, so nothing happens until there is one.
    if (!features.save_states || !adapter || video.native_width <= 0 || video.pixels.empty()) return;
    std::string message;
    const bool ok =
        saves.save(*adapter, name, video.pixels.data(), video.native_width, video.native_height, play_time, message);
    // A success is reported too, to clear an earlier failure of this slot. Failures other than
    // writing go to the toast below and are not remembered by file.
    if (ok || saves.write_failed) report_write(saves.slot_path(name), ok, failed_save_text(name), message, true);
    if (ok)
        toast(saved_toast_text(name));
    else if (!saves.write_failed) {
        last_failure = failed_save_text(name) + ": " + message;
        toast(message, true);
    }
}

void Frontend::load_state(const std::string& name) {
    if (!features.save_states || !adapter) return;
    std::string message;
    double saved_time = 0;
    // A failed load returns before the play time, rewind history and audio are touched.
    if (!saves.load(*adapter, name, &saved_time, message)) {
        toast(message, true);
        return;
    }
    play_time = saved_time;
    // The rewind history and queued sound belong to the session before the load.
    saves.rewind_clear();
    audio.clear();
    // One frame without input or sound, run before play resumes.
    run_frame(false, false);
    toast(loaded_toast_text(name));
    if (mode != FrontendMode::playing) resume_game();
}

}  // namespace lv
