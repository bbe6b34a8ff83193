// Paths as the program keeps them, UTF-8 text, and as std::filesystem and
// the system take them; the system's separators, drives and temporary and
// home folders.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zkhost {

// UTF-8 text to a path and back. On POSIX the bytes pass unchanged, so a
// name that is not valid UTF-8 still works; on Windows a path made from a
// plain std::string would be read in the ANSI code page instead, and bytes
// that are not UTF-8 (or UTF-16 that is not whole) become U+FFFD, so such a
// name names a file that does not exist instead of throwing.
std::filesystem::path to_path(const std::string& utf8);
std::string path_text(const std::filesystem::path& path);

// '/', and on Windows also '\', which is what a user there types.
bool is_separator(char c);

// Whether two paths name one place as text: "." and "..", repeated and
// trailing separators aside, and on Windows either separator and any case
// of the letters, as its file systems take them. Links are not followed.
bool same_place(const std::string& a, const std::string& b);

// A relative `path` joined to the current folder, "." and ".." taken out as
// text (links are not followed; on Windows with its own separators), so
// that it names the same place from wherever the program starts next. An
// absolute path stays as it is spelt; so does "", and any path when the
// current folder is unknown.
std::string absolute_path(const std::string& path);

// Where this system keeps a user's application data, in the order to try:
// folders below which a program's own goes, each with whether it is a
// fallback (the usual place was not named). POSIX: $XDG_DATA_HOME, else
// $HOME/.local/share, then `account_home`'s .local/share (a fallback; the
// caller's account_home(), which a test may stand in for); Windows:
// %APPDATA%, else the Roaming folder the system names. A relative name
// counts as none.
struct DataRoot {
    std::string folder;
    bool fallback = false;
};
std::vector<DataRoot> data_roots(const std::string& account_home);

// The roots of the drives, "A:\" to "Z:\" in letter order; none on POSIX.
std::vector<std::string> drive_roots();

// The home folder the system's account records give, "" when none (Windows
// keeps it in the environment only).
std::string account_home();

// <system temporary folder>/<prefix>-<user id> (made when `create`), only
// while it is a real folder of this user closed to others (POSIX: owned by
// us with mode 0700). On Windows, where the temporary folder is the user's
// own, <prefix> there while it is a real folder, not a link or junction.
// "" when not.
std::string private_temp_folder(const std::string& prefix, bool create);
// A folder inside that one, made when `create`, when a real folder.
bool private_subfolder(const std::string& path, bool create);

}  // namespace zkhost
