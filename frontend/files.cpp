// Text formatting, folders, environment probes, time stamps, path
// operations, whole-file reading and the atomic file write.
#include <SDL.h>

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "frontend/files.h"
#include "host/files.h"

namespace fs = std::filesystem;

namespace lv {

std::string format(const char* fmt, ...) {
    char buf[2048];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n < 0) return {};
    return buf;
}

std::string sentence(const std::string& text) { return !text.empty() && text.back() == '.' ? text : text + "."; }

double clamp(double x, double lo, double hi) {
    if (x < lo) return lo;
    if (x > hi) return hi;
    return x;
}

int clamp_to_int(double x) {
    if (std::isnan(x)) return 0;
    return static_cast<int>(clamp(x, -2147483648.0, 2147483647.0));
}

double ease_out_cubic(double t) {
    if (t < 0) return 0;
    if (t > 1) return 1;
    double u = 1 - t;
    return 1 - u * u * u;
}

namespace {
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
    localtime_r(&now, &tm);
    char buf[64];
    std::size_t n = std::strftime(buf, sizeof buf, fmt, &tm);
    return std::string(buf, n);
}
}  // namespace

std::time_t (*wall_clock)() = system_clock_now;

std::string base_dir() { return take_sdl_string(SDL_GetBasePath()); }

namespace {
std::string passwd_home() {
    const passwd* pw = getpwuid(getuid());
    return pw && pw->pw_dir ? pw->pw_dir : "";
}

std::string absolute_env(const char* name) {
    const char* v = std::getenv(name);
    return v && v[0] == '/' ? v : "";
}

std::string with_separator(std::string dir) { return dir.empty() || dir.back() == '/' ? dir : dir + "/"; }
}  // namespace

std::string (*account_home)() = passwd_home;

std::string temporary_dir(const std::string& game_id, bool create) {
    std::error_code ec;
    const fs::path temp = fs::temp_directory_path(ec);
    if (ec || !temp.is_absolute()) return "";
    // Another account may have put a link or a folder of its own at the
    // name first: only a real folder of this user, closed to others, is ours.
    const std::string folder = (temp / ("Lumivane-" + std::to_string(getuid()))).string();
    if (create) mkdir(folder.c_str(), 0700);
    struct stat st {};
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
        (st.st_mode & 07777) != 0700)
        return "";
    const std::string dir = path_join(folder, game_id);
    if (create) mkdir(dir.c_str(), 0700);
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "";
    return with_separator(dir);
}

std::string data_dir(const std::string& game_id, bool* fallback, bool* temporary) {
    if (fallback) *fallback = false;
    if (temporary) *temporary = false;
    // The XDG rule: a relative XDG_DATA_HOME counts as unset.
    std::string share = absolute_env("XDG_DATA_HOME");
    if (share.empty() && !absolute_env("HOME").empty()) share = path_join(absolute_env("HOME"), ".local/share");
    const std::string app = path_join("Lumivane", game_id);
    if (!share.empty() && make_directories(path_join(share, app))) return with_separator(path_join(share, app));

    if (fallback) *fallback = true;
    if (const std::string h = account_home(); !h.empty() && h[0] == '/') {
        const std::string p = path_join(path_join(h, ".local/share"), app);
        if (make_directories(p)) return with_separator(p);
    }
    if (const std::string t = temporary_dir(game_id, true); !t.empty()) {
        if (temporary) *temporary = true;
        return t;
    }
    std::error_code ec;
    const fs::path here = fs::current_path(ec);
    return ec ? "./" : with_separator(here.string());
}

std::string home_dir() {
    if (const char* h = std::getenv("HOME")) return h;
    if (const char* u = std::getenv("USERPROFILE")) return u;
    return ".";
}

bool is_steam_deck() {
    const char* v = std::getenv("SteamDeck");
    return v && v[0] == '1';
}

bool is_gamescope_session() { return std::getenv("GAMESCOPE_WAYLAND_DISPLAY") || std::getenv("SteamGamepadUI"); }

std::string timestamp_display() { return local_time("%Y-%m-%d %H:%M"); }
std::string timestamp_filename() { return local_time("%Y%m%d-%H%M%S"); }

fs::path to_path(const std::string& utf8) { return fs::path(utf8); }

std::string path_filename(const std::string& path) { return to_path(path).filename().string(); }
std::string path_parent(const std::string& path) { return to_path(path).parent_path().string(); }
std::string path_join(const std::string& a, const std::string& b) { return (to_path(a) / to_path(b)).string(); }

bool is_directory(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(to_path(path), ec);
}

bool is_regular_file(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(to_path(path), ec);
}

bool make_directories(const std::string& path, std::string* why) {
    std::error_code ec;
    if (is_directory(path) || fs::create_directories(to_path(path), ec) || is_directory(path)) return true;
    if (why) *why = ec ? ec.message() : "not a folder";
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
    return zkhost::create_new_file([&](int n) { return path_join(folder, stem + "-" + std::to_string(n) + extension); },
                                   99999, data, size);
}

}  // namespace lv
