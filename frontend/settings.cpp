// The two-layer settings store, its file, and game-profile layering.
#include "frontend/settings.h"

#include <SDL.h>

#include <cmath>
#include <cstdint>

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
    std::vector<std::uint8_t> bytes;
    if (!read_file(path, bytes)) return;
    json j = parse_user_json(bytes.data(), bytes.size(), path);
    if (j.is_object()) {
        user = std::move(j);
        return;
    }
    SDL_Log("settings file %s is not a valid JSON object - starting from defaults", path.c_str());
}

void Settings::save() {
    if (!dirty || path.empty()) return;
    std::string text = settings_text(user);
    if (write_file_atomic(path, text.data(), text.size())) dirty = false;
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
    if (!user.is_object()) user = json::object();
    json* cur = &user;
    std::size_t start = 0;
    for (;;) {
        std::size_t dot = key.find('.', start);
        if (dot == std::string::npos) {
            (*cur)[key.substr(start)] = value;
            break;
        }
        json& next = (*cur)[key.substr(start, dot - start)];
        if (!next.is_object()) next = json::object();
        cur = &next;
        start = dot + 1;
    }
    dirty = true;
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
