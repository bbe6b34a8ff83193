// Stateless helpers of the frontend (through frontend/frontend.h): text
// formatting, well-known folders, environment probes, UTF-8 paths, whole-file
// reading, the atomic file write, PNG export, compressed blobs and folder
// listings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace lv {

// printf-style formatting into at most 2047 bytes.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// The text closed with a full stop; a sentence that already ends with one
// (an adapter's description may) gets no second.
std::string sentence(const std::string& text);

double clamp(double x, double lo, double hi);
// Truncated toward zero and held within 32 bits (NaN gives 0), so no
// double makes the conversion undefined.
int clamp_to_int(double x);
double ease_out_cubic(double t);

// Folders; both end in a separator and fall back to "./".
std::string base_dir();
// <XDG_DATA_HOME or ~/.local/share>/Lumivane/<game id>/, created (on
// Windows SDL's per-user folder, ...\AppData\Roaming\Lumivane\<game id>\). A relative
// XDG_DATA_HOME is ignored; when that folder cannot be made, the account's
// home, then temporary_dir (`temporary` set), then the current one (always
// absolute, so a start from elsewhere finds the files again), and
// `fallback` is set.
std::string data_dir(const std::string& game_id, bool* fallback = nullptr, bool* temporary = nullptr);
// <temporary folder>/Lumivane-<uid>/<game id>/ (made when `create`), only
// while Lumivane-<uid> is a real folder of this user with mode 0700; on
// Windows <the user's temporary folder>/Lumivane/<game id>/ while it is a
// real folder, not a link or junction. "" when not.
std::string temporary_dir(const std::string& game_id, bool create);
// The home folder the system's account records give, "" when none; tests fix it.
extern std::string (*account_home)();
std::string home_dir();

bool is_steam_deck();
bool is_gamescope_session();

// The clock of the time stamps and slot dates (std::time by default); tests
// fix it.
extern std::time_t (*wall_clock)();
std::string timestamp_display();   // local "%Y-%m-%d %H:%M"
std::string timestamp_filename();  // local "%Y%m%d-%H%M%S"

// Paths are UTF-8 strings; they become the system's own form only at the
// file calls (on POSIX unchanged, so a name that is not valid UTF-8 still
// works; on Windows wide characters). path_filename, path_parent and
// path_join take both separators on Windows.
std::filesystem::path to_path(const std::string& utf8);
std::string path_filename(const std::string& path);
std::string path_parent(const std::string& path);
std::string path_join(const std::string& a, const std::string& b);
// A folder's path ending in the system's own separator, as its other parts.
std::string with_separator(std::string dir);
bool is_directory(const std::string& path);
bool is_regular_file(const std::string& path);
// The folder and those above it, made where missing; whether it is a folder
// now, with the system's words for why not in *why.
bool make_directories(const std::string& path, std::string* why = nullptr);

// False for anything but a readable regular file; `out` is then unchanged.
bool read_file(const std::string& path, std::vector<std::uint8_t>& out);
// Writes a new file of this process's own beside the target, syncs it and
// renames it over the target (through a link, over the regular file it
// leads to; anything else is left as it is), so the target holds either its
// old or its new bytes, never a torn mix.
bool write_file_atomic(const std::string& path, const void* data, std::size_t size);
// Puts the bytes at folder/stem + extension, or at stem + "-2", "-3" ... +
// extension when that name is taken, never replacing anything (not even what
// another process puts there meanwhile); the path taken, or empty with errno.
std::string write_new_file(const std::string& folder, const std::string& stem, const std::string& extension,
                           const void* data, std::size_t size);
// 8-bit RGB PNG of 0x00RRGGBB pixels, written atomically.
bool write_png_rgb(const std::string& path, const std::uint32_t* pixels, int width, int height, int pitch);
// The same PNG as bytes; empty when it cannot be encoded.
std::vector<std::uint8_t> png_rgb(const std::uint32_t* pixels, int width, int height, int pitch);

// Compressed blob: u32 little-endian length, then a zlib stream.
constexpr std::size_t blob_max = 0x10000000;  // 256 MiB
// Empty when compression fails or the input is larger than blob_max. The
// result holds no more memory than its bytes.
std::vector<std::uint8_t> compress_blob(const std::vector<std::uint8_t>& data, int level);
// The blob's length, its bytes at the front of `work` (the worst case's
// size, kept by callers that compress often); 0 when it cannot be made.
std::size_t compress_blob_into(const std::vector<std::uint8_t>& data, int level, std::vector<std::uint8_t>& work);
// Refuses a stated length above max_size before allocating anything.
bool decompress_blob(const std::uint8_t* blob, std::size_t size, std::vector<std::uint8_t>& out,
                     std::size_t max_size = blob_max);

struct DirEntry {
    std::string name;
    std::string path;
    bool is_dir = false;
    std::uint64_t size = 0;  // all ones when unreadable
};

// Folders first, then by ASCII-lower-cased name; files filtered by their
// lower-cased extension when `extensions` is not empty.
std::vector<DirEntry> list_directory(const std::string& folder, const std::vector<std::string>& extensions);
// Home, its "Downloads", "/", then those of /media/$USER, /run/media/$USER
// and /mnt that exist; on Windows home, its "Downloads", then the drive
// roots "C:\" ... in letter order.
std::vector<std::string> browser_places();

}  // namespace lv
