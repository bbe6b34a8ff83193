// The two-layer settings store, its file, and game-profile layering.
#include "frontend/settings.h"

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "frontend/files.h"
#include "host/files.h"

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

// The parser's lexer takes a NUL byte for the end of the text, and JSON
// holds none outside escapes: the offset of the first, or npos.
std::size_t nul_at(const std::uint8_t* data, std::size_t size) {
    const void* nul = size ? std::memchr(data, 0, size) : nullptr;
    return nul ? std::size_t(static_cast<const std::uint8_t*>(nul) - data) : std::string::npos;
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

// Bytes that are not UTF-8 travel through the file as U+10FF00 + byte
// (UTF-8 F4 8F BE|BF xx); a text's own characters from that range are
// written the same way, byte by byte, so that reading undoes it exactly.
constexpr std::uint32_t byte_plane = 0x10FF00;

// The length of the UTF-8 character at `p` (at most `n` bytes), 0 when
// none starts there; its code point in `cp`.
std::size_t utf8_char(const unsigned char* p, std::size_t n, std::uint32_t& cp) {
    const unsigned char c = p[0];
    std::size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0 || len > n) return 0;
    cp = len == 1 ? c : c & (0x7F >> len);
    for (std::size_t i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (p[i] & 0x3F);
    }
    static const std::uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

void put_byte_char(std::string& out, unsigned char b) {
    const std::uint32_t cp = byte_plane | b;
    out += char(0xF0 | cp >> 18);
    out += char(0x80 | (cp >> 12 & 0x3F));
    out += char(0x80 | (cp >> 6 & 0x3F));
    out += char(0x80 | (cp & 0x3F));
}

std::string bytes_as_text(const std::string& s) {
    std::string out;
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    for (std::size_t i = 0; i < s.size();) {
        std::uint32_t cp = 0;
        const std::size_t len = utf8_char(p + i, s.size() - i, cp);
        if (len == 0 || cp >= (byte_plane | 0x80)) {
            for (std::size_t k = 0; k < std::max<std::size_t>(len, 1); ++k) put_byte_char(out, p[i + k]);
            i += std::max<std::size_t>(len, 1);
        } else {
            out.append(s, i, len);
            i += len;
        }
    }
    return out;
}

std::string text_as_bytes(const std::string& s) {
    if (s.find('\xF4') == std::string::npos) return s;
    std::string out;
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    for (std::size_t i = 0; i < s.size();) {
        std::uint32_t cp = 0;
        const std::size_t len = utf8_char(p + i, s.size() - i, cp);
        if (len == 4 && cp >= (byte_plane | 0x80)) {
            out += char(cp & 0xFF);
            i += 4;
        } else {
            const std::size_t step = std::max<std::size_t>(len, 1);
            out.append(s, i, step);
            i += step;
        }
    }
    return out;
}

bool plain_text(const std::string& s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

// The value with every string and member name passed through `convert`.
json convert_strings(const json& v, std::string (*convert)(const std::string&)) {
    if (v.is_string()) {
        const std::string& s = v.get_ref<const std::string&>();
        return plain_text(s) ? v : json(convert(s));
    }
    if (v.is_array()) {
        json out = json::array();
        for (const json& e : v) out.push_back(convert_strings(e, convert));
        return out;
    }
    if (v.is_object()) {
        json out = json::object();
        for (const auto& [k, e] : v.items()) out[plain_text(k) ? k : convert(k)] = convert_strings(e, convert);
        return out;
    }
    return v;
}

// The settings file's text as the user layer; empty when usable, else why
// not (the parser's own message goes to the log when `log` is set).
std::string read_settings_text(const std::vector<std::uint8_t>& text, json& out, const std::string& name, bool log) {
    if (!nests_within(text.data(), text.size(), json_depth_max)) {
        if (log) SDL_Log("%s nests deeper than %d levels - ignored", name.c_str(), json_depth_max);
        return format("nested deeper than %d levels", json_depth_max);
    }
    if (const std::size_t nul = nul_at(text.data(), text.size()); nul != std::string::npos) {
        const std::string where = line_and_column(text, nul + 1);
        if (log) SDL_Log("%s: NUL byte at %s", name.c_str(), where.c_str());
        return where;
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
    out = convert_strings(out, text_as_bytes);
    return "";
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

// `inner` is `key` or a key below it.
bool at_or_below(const std::string& inner, const std::string& key) {
    return inner.compare(0, key.size(), key) == 0 && (inner.size() == key.size() || inner[key.size()] == '.');
}

// A later change of a key replaces the earlier ones of it and below it.
void forget_changes_at(std::vector<Settings::Change>& changes, const std::string& key) {
    std::erase_if(changes, [&key](const Settings::Change& c) { return at_or_below(c.key, key); });
}

// This instance's own change of the key, above it or below it, not yet saved.
bool own_change_at(const std::vector<Settings::Change>& changes, const std::string& key) {
    return std::any_of(changes.begin(), changes.end(), [&key](const Settings::Change& c) {
        return !c.refresh && (at_or_below(c.key, key) || at_or_below(key, c.key));
    });
}

// Two lookups that found the same value, or both nothing.
bool same(const json* a, const json* b) { return a && b ? *a == *b : a == b; }

void apply_change(json& root, const Settings::Change& c) {
    if (c.value)
        put_at(root, c.key, *c.value);
    else
        remove_at(root, c.key);
}

template <class Test>
const json* typed(const Settings& s, const std::string& key, Test ok) {
    if (const json* v = json_find(s.user, key); v && ok(*v)) return v;
    if (const json* v = json_find(s.profile, key); v && ok(*v)) return v;
    return nullptr;
}
}  // namespace

json parse_user_json(const std::uint8_t* data, std::size_t size, const std::string& name) {
    if (nul_at(data, size) != std::string::npos) return json(json::value_t::discarded);
    if (!nests_within(data, size, json_depth_max)) {
        SDL_Log("%s nests deeper than %d levels - ignored", name.c_str(), json_depth_max);
        return json(json::value_t::discarded);
    }
    return parse_text(data, size);
}

const json* json_find(const json& root, const std::string& key) { return find_in(root, key); }
json* json_find(json& root, const std::string& key) { return find_in(root, key); }

std::string settings_text(const json& value) {
    return convert_strings(value, bytes_as_text).dump(2, ' ', false, json::error_handler_t::replace);
}

// Why a read of the settings file gave no text, or empty when it did.
static std::string read_problem(const zkhost::ReadResult& r) {
    switch (r.status) {
    case zkhost::ReadStatus::ok:
    case zkhost::ReadStatus::missing: return "";
    case zkhost::ReadStatus::not_regular: return "not a file";
    case zkhost::ReadStatus::too_large:
        return zkhost::size_text(r.size) + ", over " + zkhost::size_text(settings_file_max);
    case zkhost::ReadStatus::no_memory: return "out of memory";
    case zkhost::ReadStatus::unreadable: break;
    }
    return r.in_use() ? zkhost::error_text(EBUSY) : "unreadable";
}

void Settings::load(const std::string& settings_path) {
    path = settings_path;
    user = json::object();
    file_seen = json::object();
    changes.clear();
    load_problem.clear();
    kept_as.clear();
    kept_why.clear();
    try {
        std::vector<std::uint8_t> bytes;
        const zkhost::ReadResult r = zkhost::read_file_within(path, bytes, settings_file_max);
        if (!r.ok()) {
            load_problem = read_problem(r);
            if (!load_problem.empty())
                SDL_Log("settings file %s cannot be read (%s) - starting from defaults", path.c_str(),
                        load_problem.c_str());
            // Nothing is known of a file that could not be read into memory,
            // nor of one another program holds: such a one stays where it is.
            if (!load_problem.empty() && r.status != zkhost::ReadStatus::no_memory && !r.in_use()) keep_aside();
            return;
        }
        json j;
        load_problem = read_settings_text(bytes, j, path, true);
        if (load_problem.empty()) {
            user = std::move(j);
            file_seen = user;
            return;
        }
    } catch (const std::bad_alloc&) {
        user = json::object();
        load_problem = "out of memory";
        return;
    }
    SDL_Log("settings file %s is not a valid JSON object - starting from defaults", path.c_str());
    keep_aside();
}

// Moved when the user is told, so that the next start finds no file to
// complain of, and under a name of its own, so that no earlier one is lost.
bool Settings::keep_aside() {
    kept_as = zkhost::keep_aside(path, kept_why);
    if (!kept_as.empty()) SDL_Log("settings file kept as %s", kept_as.c_str());
    return !kept_as.empty();
}

bool Settings::save() {
    if (!dirty()) return true;
    if (path.empty()) {
        save_error = "no settings file";
        return false;
    }
    try {
        // Another instance may have saved since: its members stay, this
        // one's changes go over them.
        json base = json::object();
        std::vector<std::uint8_t> bytes;
        const zkhost::ReadResult r = zkhost::read_file_within(path, bytes, settings_file_max);
        json disk;
        if (r.ok() && read_settings_text(bytes, disk, path, false).empty()) {
            base = std::move(disk);
        } else if (r.status == zkhost::ReadStatus::no_memory) {
            // Nothing is known of the file: it is neither merged nor kept aside.
            save_error = "out of memory";
            return false;
        } else if (r.in_use()) {
            // Merged into once another program lets it go.
            save_error = path_filename(path) + " is " + zkhost::error_text(EBUSY) + " and is not written over";
            return false;
        } else if (r.status != zkhost::ReadStatus::missing && !keep_aside()) {
            // A file that cannot be used is kept, never written over.
            save_error = path_filename(path) + " cannot be used and is not written over: " + kept_why;
            return false;
        }
        std::vector<std::uint8_t>().swap(bytes);
        // Told against the file as it was read, before any change goes in.
        std::vector<const Change*> applied;
        for (const Change& c : changes)
            if (!c.refresh || same(json_find(base, c.key), json_find(file_seen, c.key))) applied.push_back(&c);
        if (applied.empty()) {
            // Only refreshes, each under another instance's change: nothing to write.
            user = std::move(base);
            changes.clear();
            save_error.clear();
            return true;
        }
        for (const Change* c : applied) apply_change(base, *c);
        const std::string text = settings_text(base);
        if (text.size() > settings_file_max) {
            save_error = "the settings would be over " + zkhost::size_text(settings_file_max);
            return false;
        }
        if (!write_file_atomic(path, text.data(), text.size())) {
            save_error = zkhost::error_text(errno);
            return false;
        }
        user = std::move(base);
        for (const Change* c : applied) apply_change(file_seen, *c);
    } catch (const std::bad_alloc&) {
        save_error = "out of memory";
        return false;
    }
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
    changes.push_back({key, value});
}

void Settings::record(json now, KeptMember kept) {
    for (const auto& [key, value] : now.items()) {
        json write = value;
        // Written whole, the object would otherwise lose the member.
        if (const std::string member = kept ? kept(user, key) : std::string(); !member.empty())
            put_at(write, member.substr(key.size() + 1), *json_find(user, member));
        const auto before = held.find(key);
        if (before == held.end() || *before != value || own_change_at(changes, key)) {
            set(key, write);
        } else if (!same(json_find(file_seen, key), &write)) {
            // A value the file lacks or that could not be used, a flag forced off.
            put_at(user, key, write);
            forget_changes_at(changes, key);
            changes.push_back({key, std::move(write), true});
        }
    }
    held = std::move(now);
}

void Settings::remove(const std::string& key) {
    remove_at(user, key);
    forget_changes_at(changes, key);
    changes.push_back({key, std::nullopt});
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
        const zkhost::ReadResult r = zkhost::read_file_within(file, bytes, settings_file_max);
        if (r.status == zkhost::ReadStatus::too_large || r.status == zkhost::ReadStatus::no_memory)
            SDL_Log("profile %s is %s - ignored", file.c_str(), read_problem(r).c_str());
        if (!r.ok()) continue;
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
