// Text formatting, folders, environment probes, time stamps, path
// operations, whole-file reading and the atomic file write.
#include <SDL.h>

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "frontend/files.h"
#include "host/clock.h"
#include "host/files.h"
#include "host/paths.h"
#include "host/process.h"

namespace fs = std::filesystem;

namespace lv {

// Gives the frontend plain-string helpers over the host layer, which does the actual file,
// environment and temp-folder work. Folder lookups build paths with path_join and finish them
// through with_separator, so callers can append a name directly. data_dir walks a chain of
// candidates and falls through to temporary_dir, then to the current folder. Time stamps read the
// replaceable wall_clock pointer, and data_dir reads account_home the same way, so both can be
// swapped at run time.
std::string format(const char* fmt, ...) {
    char buf[2048];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    // Only a failed conversion is negative. A length of 2048 or more means the text was cut, and
    // buf still holds a terminated string.
    if (n < 0) return {};
    return buf;
}

// Empty text becomes a lone ".", since back() must not be called on an empty string.
std::string sentence(const std::string& text) { return !text.empty() && text.back() == '.' ? text : text + "."; }

// NaN fails both comparisons and comes back unchanged, so callers that cannot take NaN test for it
// first.
double clamp(double x, double lo, double hi) {
    if (x < lo) return lo;
    if (x > hi) return hi;
    return x;
}

int clamp_to_int(double x) {
    if (std::isnan(x)) return 0;
    return static_cast<int>(clamp(x, -2147483648.0, 2147483647.0));
}

// Fast at the start, slow at the end: t = 0.5 gives 1 - 0.125 = 0.875. Outside 0 to 1 the result
// holds at the nearer end.
double ease_out_cubic(double t) {
    if (t < 0) return 0;
    if (t > 1) return 1;
    double u = 1 - t;
    return 1 - u * u * u;
}

namespace {
// Takes ownership of s: the text is copied before SDL_free releases it. Null becomes "./".
std::string take_sdl_string(char* s) {
    if (!s) return "./";
    std::string r = s;
    SDL_free(s);
    return r;
}

std::time_t system_clock_now() { return std::time(nullptr); }

std::string local_time(const char* fmt) {
    std::time_t now = wall_clock();
    std::tm tm{};
    zkhost::local_time(now, tm);
    char buf[64];
    // strftime returns 0 when the text does not fit in buf, which then yields an empty string
    // instead of undefined contents.
    std::size_t n = std::strftime(buf, sizeof buf, fmt, &tm);
    return std::string(buf, n);
}
}  // namespace

std::time_t (*wall_clock)() = system_clock_now;

std::string base_dir() { return take_sdl_string(SDL_GetBasePath()); }

std::string with_separator(std::string dir) {
    // An empty path stays empty; adding a separator would turn it into the root folder. The cast
    // is needed because preferred_separator is a wide character on Windows.
    return dir.empty() || zkhost::is_separator(dir.back()) ? dir : dir + char(fs::path::preferred_separator);
}

std::string (*account_home)() = zkhost::account_home;

std::string temporary_dir(const std::string& game_id, bool create) {
    const std::string folder = zkhost::private_temp_folder("Lumivane", create);
    if (folder.empty()) return "";
    const std::string dir = path_join(folder, game_id);
    return zkhost::private_subfolder(dir, create) ? with_separator(dir) : "";
}

std::string data_dir(const std::string& game_id, bool* fallback, bool* temporary) {
    if (fallback) *fallback = false;
    if (temporary) *temporary = false;
    const std::string app = path_join("Lumivane", game_id);
    for (const zkhost::DataRoot& root : zkhost::data_roots(account_home())) {
        // Set before the attempt and not cleared later, so the flag also covers the case where
        // this root is the one that works.
        if (root.fallback && fallback) *fallback = true;
        if (make_directories(path_join(root.folder, app))) return with_separator(path_join(root.folder, app));
    }
    if (fallback) *fallback = true;
    if (const std::string t = temporary_dir(game_id, true); !t.empty()) {
        if (temporary) *temporary = true;
        return t;
    }
    const std::string here = zkhost::absolute_path(".");
    return here == "." ? "./" : with_separator(here);
}

std::string home_dir() {
    std::string v;
    if (zkhost::get_env("HOME", v) || zkhost::get_env("USERPROFILE", v)) return v;
    return ".";
}

// rfind from position 0 can match only the first character, so "1" and "10" count, while "01" and
// an empty value do not.
bool is_steam_deck() { return zkhost::env_or("SteamDeck").rfind('1', 0) == 0; }

bool is_gamescope_session() {
    std::string v;
    return zkhost::get_env("GAMESCOPE_WAYLAND_DISPLAY", v) || zkhost::get_env("SteamGamepadUI", v);
}

std::string timestamp_display() { return local_time("%Y-%m-%d %H:%M"); }
std::string timestamp_filename() { return local_time("%Y%m%d-%H%M%S"); }

fs::path to_path(const std::string& utf8) { return zkhost::to_path(utf8); }

std::string path_filename(const std::string& path) { return zkhost::path_text(to_path(path).filename()); }
std::string path_parent(const std::string& path) { return zkhost::path_text(to_path(path).parent_path()); }
// The standard path operator applies: an absolute b replaces a, so on POSIX "/x" joined with "/y"
// is "/y".
std::string path_join(const std::string& a, const std::string& b) { return zkhost::path_text(to_path(a) / to_path(b)); }

bool is_directory(const std::string& path) { return zkhost::kind_at(path) == zkhost::Kind::folder; }

bool is_regular_file(const std::string& path) { return zkhost::kind_at(path) == zkhost::Kind::file; }

bool make_directories(const std::string& path, std::string* why) {
    if (zkhost::make_folders(path)) return true;
    // errno is read straight after the failed call, before another call can overwrite it. On
    // success *why is left untouched.
    if (why) *why = zkhost::error_text(errno);
    return false;
}

bool read_file(const std::string& path, std::vector<std::uint8_t>& out) { return zkhost::read_regular_file(path, out); }

// A name of this process's own for every write, so that another instance
// writing the same file at the same moment never takes it away.
bool write_file_atomic(const std::string& path, const void* data, std::size_t size) {
    return zkhost::replace_file(path, data, size);
}

std::string write_new_file(const std::string& folder, const std::string& stem, const std::string& extension,
                           const void* data, std::size_t size) {
    return zkhost::create_new_file(
        [&](int n) {
            // Number 1 is the bare name, so "shot" and ".png" give "shot.png", then "shot-2.png"
            // for n = 2.
            return path_join(folder, n == 1 ? stem + extension : stem + "-" + std::to_string(n) + extension);
        },
        99999, data, size);
}

}  // namespace lv
