// The two-layer settings store, its file, and game-profile layering.
#include "frontend/settings.h"

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "frontend/files.h"

using nlohmann::json;

namespace lv {

namespace {
template <class J>
J* find_in(J& root, const std::string& key) {
    J* cur = &root;
    std::size_t start = 0;
    for (;;) {
        std::size_t dot = key.find('.', start);
        std::string name = key.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (!cur->is_object()) return nullptr;
        auto it = cur->find(name);
        if (it == cur->end()) return nullptr;
        cur = &*it;
        if (dot == std::string::npos) return cur;
        start = dot + 1;
    }
}

json parse_text(const std::uint8_t* data, std::size_t size) {
    return json::parse(data, data + size, nullptr, /*allow_exceptions=*/false, /*ignore_comments=*/false);
}

// Brackets outside strings: for text that parses this is its nesting depth;
// for text that does not, the parser rejects it anyway.
bool nests_within(const std::uint8_t* data, std::size_t size, int max_depth) {
    int depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t c = data[i];
        if (in_string) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '{' || c == '[') {
            if (++depth > max_depth) return false;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return true;
}

// Where a parser's error lies, as "line L, column C"; `byte` counts the
// bytes read up to and including the one it stopped at.
std::string line_and_column(const std::vector<std::uint8_t>& text, std::size_t byte) {
    const std::size_t at = std::min(byte > 0 ? byte - 1 : 0, text.size());
    std::size_t line = 1, line_start = 0;
    for (std::size_t i = 0; i < at; ++i)
        if (text[i] == '\n') ++line, line_start = i + 1;
    return format("line %zu, column %zu", line, at - line_start + 1);
}

// The settings file's text as the user layer; empty when usable, else why
// not (the parser's own message goes to the log when `log` is set).
std::string read_settings_text(const std::vector<std::uint8_t>& text, json& out, const std::string& name, bool log) {
    if (!nests_within(text.data(), text.size(), json_depth_max)) {
        if (log) SDL_Log("%s nests deeper than %d levels - ignored", name.c_str(), json_depth_max);
        return format("nested deeper than %d levels", json_depth_max);
    }
    try {
        out = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/true, /*ignore_comments=*/false);
    } catch (const json::parse_error& e) {
        if (log) SDL_Log("%s: %s", name.c_str(), e.what());
        return line_and_column(text, e.byte);
    } catch (const json::exception& e) {
        if (log) SDL_Log("%s: %s", name.c_str(), e.what());
        return "not JSON";
    }
    if (!out.is_object()) return "not a JSON object";
    return "";
}

// Whether anything, even a dangling link, lies at the path.
bool something_at(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(to_path(path), ec));
}

void put_at(json& root, const std::string& key, const json& value) {
    if (!root.is_object()) root = json::object();
    json* cur = &root;
    std::size_t start = 0;
    for (;;) {
        std::size_t dot = key.find('.', start);
        if (dot == std::string::npos) {
            (*cur)[key.substr(start)] = value;
            return;
        }
        json& next = (*cur)[key.substr(start, dot - start)];
        if (!next.is_object()) next = json::object();
        cur = &next;
        start = dot + 1;
    }
}

void remove_at(json& root, const std::string& key) {
    const std::size_t dot = key.rfind('.');
    json* parent = dot == std::string::npos ? &root : json_find(root, key.substr(0, dot));
    if (parent && parent->is_object()) parent->erase(dot == std::string::npos ? key : key.substr(dot + 1));
}

// A later change of a key replaces the earlier ones of it and below it.
template <class Changes>
void forget_changes_at(Changes& changes, const std::string& key) {
    std::erase_if(changes, [&key](const auto& c) {
        return c.first == key ||
               (c.first.size() > key.size() && c.first.compare(0, key.size(), key) == 0 && c.first[key.size()] == '.');
    });
}

template <class Test>
const json* typed(const Settings& s, const std::string& key, Test ok) {
    if (const json* v = json_find(s.user, key); v && ok(*v)) return v;
    if (const json* v = json_find(s.profile, key); v && ok(*v)) return v;
    return nullptr;
}
}  // namespace

json parse_user_json(const std::uint8_t* data, std::size_t size, const std::string& name) {
    if (!nests_within(data, size, json_depth_max)) {
        SDL_Log("%s nests deeper than %d levels - ignored", name.c_str(), json_depth_max);
        return json(json::value_t::discarded);
    }
    return parse_text(data, size);
}

const json* json_find(const json& root, const std::string& key) { return find_in(root, key); }
json* json_find(json& root, const std::string& key) { return find_in(root, key); }

std::string settings_text(const json& value) { return value.dump(2, ' ', false, json::error_handler_t::replace); }

void Settings::load(const std::string& settings_path) {
    path = settings_path;
    user = json::object();
    changes.clear();
    load_problem.clear();
    std::vector<std::uint8_t> bytes;
    if (!read_file(path, bytes)) {
        if (something_at(path)) {
            load_problem = is_directory(path) ? "not a file" : "unreadable";
            SDL_Log("settings file %s cannot be read - starting from defaults", path.c_str());
        }
        return;
    }
    json j;
    load_problem = read_settings_text(bytes, j, path, true);
    if (load_problem.empty()) {
        user = std::move(j);
        return;
    }
    SDL_Log("settings file %s is not a valid JSON object - starting from defaults", path.c_str());
}

bool Settings::save() {
    if (!dirty()) return true;
    if (path.empty()) {
        save_error = "no settings file";
        return false;
    }
    // Another instance may have saved since: its members stay, this one's
    // changes go over them.
    json base = json::object();
    if (something_at(path)) {
        std::vector<std::uint8_t> bytes;
        json disk;
        if (read_file(path, bytes) && read_settings_text(bytes, disk, path, false).empty()) {
            base = std::move(disk);
        } else if (std::rename(path.c_str(), (path + ".bad").c_str()) != 0) {
            // A file that cannot be used is kept, never written over.
            save_error = std::strerror(errno);
            return false;
        }
    }
    for (const auto& [key, value] : changes) {
        if (value)
            put_at(base, key, *value);
        else
            remove_at(base, key);
    }
    const std::string text = settings_text(base);
    if (!write_file_atomic(path, text.data(), text.size())) {
        save_error = std::strerror(errno);
        return false;
    }
    user = std::move(base);
    changes.clear();
    save_error.clear();
    return true;
}

bool Settings::get_bool(const std::string& key, bool fallback) const {
    const json* v = typed(*this, key, [](const json& j) { return j.is_boolean(); });
    return v ? v->get<bool>() : fallback;
}

int Settings::get_int(const std::string& key, int fallback) const {
    const json* v = typed(*this, key, [](const json& j) { return j.is_number(); });
    if (!v) return fallback;
    double d = v->get<double>();
    return std::isnan(d) ? fallback : clamp_to_int(d);
}

double Settings::get_double(const std::string& key, double fallback) const {
    const json* v = typed(*this, key, [](const json& j) { return j.is_number(); });
    return v ? v->get<double>() : fallback;
}

std::string Settings::get_string(const std::string& key, const std::string& fallback) const {
    const json* v = typed(*this, key, [](const json& j) { return j.is_string(); });
    return v ? v->get<std::string>() : fallback;
}

void Settings::set(const std::string& key, const json& value) {
    if (const json* held = json_find(user, key); held && *held == value) return;
    put_at(user, key, value);
    forget_changes_at(changes, key);
    changes.emplace_back(key, value);
}

void Settings::remove(const std::string& key) {
    remove_at(user, key);
    forget_changes_at(changes, key);
    changes.emplace_back(key, std::nullopt);
}

bool profile_feature(const json& profile, const std::string& name, bool fallback) {
    const json* v = json_find(profile, "features." + name);
    return v && v->is_boolean() ? v->get<bool>() : fallback;
}

bool load_profile(json& profile, const std::string& game_id, const char* builtin, const std::string& edition_folder) {
    std::string text = builtin ? builtin : "";
    profile = parse_text(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    if (!profile.is_object()) profile = json::object();
    std::string folder = edition_folder.empty() ? data_dir(game_id) : edition_folder;
    const std::string patches[] = {
        path_join(path_join(base_dir(), "profiles"), game_id + ".json"),
        path_join(folder, "profile.json"),
    };
    for (const std::string& file : patches) {
        std::vector<std::uint8_t> bytes;
        if (!read_file(file, bytes)) continue;
        json patch = parse_user_json(bytes.data(), bytes.size(), file);
        if (!patch.is_object()) {
            SDL_Log("profile %s is not valid JSON - ignored", file.c_str());
            continue;
        }
        // The patch nests at most json_depth_max levels, which bounds the
        // merge's recursion.
        profile.merge_patch(patch);
    }
    return true;
}

}  // namespace lv
