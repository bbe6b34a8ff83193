// Windows side of the host file layer: the wide-character file calls on
// paths converted from UTF-8, a replace as a new file moved over the old
// one, and the system's devices and links kept apart as the POSIX side
// keeps FIFOs and symbolic links.
#include <windows.h>
#include <shlobj.h>
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include "host/files.h"
#include "host/files_side.h"
#include "host/paths.h"
#include "host/process.h"
#include "host/win32.h"

namespace zkhost {

namespace {

using side::usable;

bool is_sep(char c) { return c == '/' || c == '\\'; }

// Where the last component of a path starts: after its last separator or
// its drive ("C:name").
std::size_t name_start(const std::string& path) {
    std::size_t start = path.find_last_of("/\\");
    start = start == std::string::npos ? 0 : start + 1;
    if (start == 0 && path.size() >= 2 && path[1] == ':') start = 2;
    return start;
}

std::string folder_of(const std::string& path) {
    const std::size_t start = name_start(path);
    if (start == 0) return ".";
    std::string folder = path.substr(0, start);
    // "C:\" and "\" keep their separator; "C:\x\" does not.
    if (folder.size() > 1 && is_sep(folder.back()) && !(folder.size() == 3 && folder[1] == ':')) folder.pop_back();
    return folder;
}

std::string join(const std::string& folder, const std::string& name) {
    return folder.empty() || is_sep(folder.back()) ? folder + name : folder + "\\" + name;
}

std::string upper_ascii(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

// A component that names a device wherever it stands: the system reads
// "nul.txt", "aux .json" or "COM1.zip" as the device itself.
bool reserved_component(const std::string& component) {
    std::string base = component.substr(0, component.find_first_of(".:"));
    while (!base.empty() && (base.back() == ' ' || base.back() == '.')) base.pop_back();
    base = upper_ascii(base);
    if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL" || base == "CONIN$" || base == "CONOUT$")
        return true;
    if (base.size() < 4 || (base.compare(0, 3, "COM") != 0 && base.compare(0, 3, "LPT") != 0)) return false;
    const std::string digit = base.substr(3);
    return (digit.size() == 1 && digit[0] >= '1' && digit[0] <= '9') || digit == "\xC2\xB9" || digit == "\xC2\xB2" ||
           digit == "\xC2\xB3";
}

// A path that leads to a device instead of a file: the \\.\ and
// \\?\GLOBALROOT forms, the NT \??\ form, or a reserved name anywhere in it.
bool device_path(const std::string& path) {
    std::string p = path;
    std::replace(p.begin(), p.end(), '/', '\\');
    if (p.rfind("\\\\.\\", 0) == 0 || p.rfind("\\??\\", 0) == 0) return true;
    if (p.rfind("\\\\?\\", 0) == 0) {
        if (upper_ascii(p.substr(4, 10)) == "GLOBALROOT") return true;
        p = p.substr(4);
    }
    std::size_t start = 0;
    while (start <= p.size()) {
        const std::size_t end = std::min(p.find('\\', start), p.size());
        if (reserved_component(p.substr(start, end - start))) return true;
        start = end + 1;
    }
    return false;
}

// The wide form of a path a user or the program gives; ENODEV for a device.
bool wide(const std::string& path, std::wstring& out) {
    if (!usable(path)) {
        errno = ENOENT;
        return false;
    }
    if (device_path(path)) {
        errno = ENODEV;
        return false;
    }
    return win32::file_path(path, out);
}

bool sharing_error(DWORD e) { return e == ERROR_SHARING_VIOLATION || e == ERROR_LOCK_VIOLATION; }

// Calls `op` again while another program holds the file for a moment;
// `access_too` counts a denied access as that (a rename over a file open
// without delete sharing is refused so). The last error stays the call's.
template <class Op>
bool with_retry(bool access_too, Op op) {
    for (int tries = 1;; ++tries) {
        if (op()) return true;
        const DWORD e = GetLastError();
        const bool busy = sharing_error(e) || (access_too && e == ERROR_ACCESS_DENIED);
        if (!busy || !busy_retry || !busy_retry(tries)) {
            SetLastError(e);
            return false;
        }
    }
}

DWORD attributes(const std::wstring& w) { return GetFileAttributesW(w.c_str()); }

// A rename over a file that another program holds without delete sharing is
// refused as a denied access: whether that is why, so that it is said so.
bool held_by_another(const std::wstring& w) {
    const HANDLE h = CreateFileW(w.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return sharing_error(GetLastError());
    CloseHandle(h);
    return false;
}

HANDLE create_exclusive(const std::string& name) {
    std::wstring w;
    if (!wide(name, w)) return INVALID_HANDLE_VALUE;
    // No delete sharing: until it is moved in place through this handle, no
    // sweep of another instance can take it away.
    const HANDLE h = CreateFileW(w.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) errno = win32::path_errno(GetLastError(), w);
    return h;
}

// Without waiting for a holder: a held new file is a live writer's.
bool remove_now(const std::string& name) {
    std::wstring w;
    return wide(name, w) && DeleteFileW(w.c_str());
}

HANDLE create_named(const std::string& temp) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        remove_now(temp);
        const HANDLE h = create_exclusive(temp);
        if (h != INVALID_HANDLE_VALUE || errno != EEXIST) return h;
    }
    return INVALID_HANDLE_VALUE;
}

HANDLE create_unique(const std::string& path, std::string& temp) {
    static std::atomic<unsigned> counter;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // NTFS and FAT hold 255 UTF-16 units a name; no more UTF-8 bytes
        // than that is never more units.
        temp = side::temp_name(path, name_start(path), 255, process_id(), counter++);
        const HANDLE h = create_exclusive(temp);
        if (h != INVALID_HANDLE_VALUE || errno != EEXIST) return h;
    }
    return INVALID_HANDLE_VALUE;
}

// Writes and flushes a new file, left open (and so held) for its caller to
// move and close; the first failure's errno, or 0.
int fill(HANDLE h, const void* data, std::size_t size) {
    int error = 0;
    auto* p = static_cast<const std::uint8_t*>(data);
    while (size > 0 && !error) {
        DWORD wrote = 0;
        const DWORD chunk = DWORD(std::min<std::size_t>(size, 1u << 30));
        if (!WriteFile(h, p, chunk, &wrote, nullptr) || wrote == 0)
            error = win32::last_errno();
        else
            p += wrote, size -= wrote;
    }
    if (!error && !FlushFileBuffers(h)) error = win32::last_errno();
    return error;
}

// Moves the open new file `h` to the full path `to` through its own handle,
// so that it stays held until it is there; `replace` replaces a file there.
bool move_held(HANDLE h, const std::wstring& path, bool replace) {
    // The name is taken against no folder of the caller's: a full path.
    std::wstring to(MAX_PATH, L'\0');
    const DWORD n = GetFullPathNameW(path.c_str(), DWORD(to.size()), to.data(), nullptr);
    if (n == 0) return false;
    if (n >= to.size()) {
        to.resize(n);
        if (GetFullPathNameW(path.c_str(), n, to.data(), nullptr) != n - 1) return false;
    }
    to.resize(std::wcslen(to.c_str()));
    const std::size_t name_bytes = to.size() * sizeof(wchar_t);
    std::vector<std::uint64_t> buffer((sizeof(FILE_RENAME_INFO) + name_bytes) / sizeof(std::uint64_t) + 1);
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = replace;
    info->RootDirectory = nullptr;
    info->FileNameLength = DWORD(name_bytes);
    std::memcpy(info->FileName, to.c_str(), name_bytes + sizeof(wchar_t));
    return SetFileInformationByHandle(h, FileRenameInfo, info, DWORD(buffer.size() * sizeof(std::uint64_t)));
}

// The file a link or junction at `w` ends in, as a \\?\ path; empty with
// errno when it leads nowhere.
std::string link_end(const std::wstring& w) {
    const HANDLE h = CreateFileW(w.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        errno = win32::last_errno();
        return {};
    }
    std::wstring buf(MAX_PATH, L'\0');
    DWORD n = GetFinalPathNameByHandleW(h, buf.data(), DWORD(buf.size()), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n >= buf.size()) {
        buf.resize(n + 1);
        n = GetFinalPathNameByHandleW(h, buf.data(), DWORD(buf.size()), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    }
    const int error = win32::last_errno();
    CloseHandle(h);
    if (n == 0 || n >= buf.size()) {
        errno = n == 0 ? error : ENAMETOOLONG;
        return {};
    }
    return win32::narrow(buf.c_str(), n);
}

// Only a regular file is replaced, or a free name; `link_ok` also lets a
// link at the name itself be replaced.
bool replaceable(const std::wstring& w, bool link_ok) {
    const DWORD a = attributes(w);
    if (a == INVALID_FILE_ATTRIBUTES) {
        const DWORD e = GetLastError();
        if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) return true;  // the create tells a missing folder
        errno = win32::errno_of(e);
        return false;
    }
    if (link_ok && (a & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
    if (a & FILE_ATTRIBUTE_DIRECTORY) {
        errno = EISDIR;
        return false;
    }
    return true;
}

// An open handle that leads to a file on a disk, not a folder, a pipe or a
// console; ENODEV otherwise.
bool regular_handle(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        errno = ENODEV;
        return false;
    }
    return true;
}

bool stale_by_time(const FILETIME& written) {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const auto ticks = [](const FILETIME& t) {
        return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    return ticks(now) > ticks(written) && ticks(now) - ticks(written) > 600ULL * 10000000ULL;
}

// The stale temporaries in `folder` of the names `ours` takes; the links
// among the names `ours` takes go to `links`.
int sweep(const std::string& folder, const std::function<bool(const std::string&)>& ours, bool old_names,
          std::vector<std::string>* links) {
    std::wstring pattern;
    if (!wide(join(folder, "*"), pattern)) return 0;
    WIN32_FIND_DATAW found{};
    const HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) return 0;
    const long me = process_id();
    int removed = 0;
    do {
        const std::string name = win32::narrow(found.cFileName, std::wcslen(found.cFileName));
        if (name == "." || name == "..") continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            if (links && ours(name)) links->push_back(name);
            continue;
        }
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        long pid = 0;
        std::size_t target = 0;
        bool stale = false;
        if (side::unique_temp_name(name, pid, target))
            stale = ours(name.substr(0, target)) && pid != me && !process_alive(pid);
        else if (old_names && name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0)
            stale = ours(name.substr(0, name.size() - 4)) && stale_by_time(found.ftLastWriteTime);
        // A live writer holds its file without delete sharing, so even a
        // wrong guess about its process cannot take the file from it.
        if (stale && remove_now(join(folder, name))) ++removed;
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return removed;
}

}  // namespace

bool replace_file(const std::string& path, const void* data, std::size_t size, const std::string& temp,
                  AtLink at_link) {
    if (!usable(path) || is_sep(path.back()) || (!temp.empty() && !usable(temp))) {
        errno = EINVAL;
        return false;
    }
    std::wstring wpath;
    if (!wide(path, wpath)) return false;
    // Through a link the new file goes beside the file it leads to, where
    // the move can replace it; a move over the link would replace the link.
    std::string target = path;
    const DWORD a = attributes(wpath);
    if (at_link == AtLink::follow && a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT)) {
        target = link_end(wpath);
        if (target.empty()) return false;
    }
    std::wstring wtarget;
    if (!wide(target, wtarget) || !replaceable(wtarget, at_link == AtLink::replace)) return false;
    std::string name = target == path ? temp : std::string();
    const HANDLE h = name.empty() ? create_unique(target, name) : create_named(name);
    if (h == INVALID_HANDLE_VALUE) return false;
    int error = fill(h, data, size);
    if (!error && !with_retry(true, [&] { return move_held(h, wtarget, true); })) {
        const DWORD e = GetLastError();
        error = e == ERROR_ACCESS_DENIED && held_by_another(wtarget) ? EBUSY : win32::path_errno(e, wtarget);
    }
    CloseHandle(h);
    if (error) {
        remove_now(name);
        errno = error;
        return false;
    }
    return true;
}

// The words the POSIX side's C library gives, so a message reads the same
// on both systems; a file another program holds is said as that.
std::string error_text(int error) {
    switch (error ? error : EIO) {
    case ENODEV: return "not a regular file, nor a link to one; left as it is";
    case EBUSY: return "in use by another program";
    case ENOENT: return "No such file or directory";
    case EEXIST: return "File exists";
    case EACCES: return "Permission denied";
    case EISDIR: return "Is a directory";
    case ENOTDIR: return "Not a directory";
    case ENOTEMPTY: return "Directory not empty";
    case ENOSPC: return "No space left on device";
    case ENOMEM: return "Cannot allocate memory";
    case EROFS: return "Read-only file system";
    case ELOOP: return "Too many levels of symbolic links";
    case ENAMETOOLONG: return "File name too long";
    case EXDEV: return "Invalid cross-device link";
    case EINVAL: return "Invalid argument";
    case EILSEQ: return "Invalid or incomplete multibyte or wide character";
    case ENOTSUP: return "Operation not supported";
    case EIO: return "Input/output error";
    default: return std::strerror(error);
    }
}

namespace side {

int keep_aside_check(const std::string& path) {
    std::wstring w;
    if (!wide(path, w)) return errno;
    const DWORD a = attributes(w);
    if (a == INVALID_FILE_ATTRIBUTES) return win32::last_errno();
    return a & FILE_ATTRIBUTE_REPARSE_POINT ? ELOOP : 0;
}

int move_if_free(const std::string& from, const std::string& to) {
    std::wstring wfrom, wto;
    if (!wide(from, wfrom) || !wide(to, wto)) return errno;
    // Without MOVEFILE_REPLACE_EXISTING a taken name is never replaced.
    if (with_retry(false, [&] { return MoveFileExW(wfrom.c_str(), wto.c_str(), MOVEFILE_WRITE_THROUGH); })) return 0;
    return win32::last_errno();
}

}  // namespace side

std::string create_new_file(const std::function<std::string(int)>& name, int most, const void* data, std::size_t size) {
    const std::string first = most >= 1 ? name(1) : std::string();
    if (!usable(first) || is_sep(first.back())) {
        errno = EINVAL;
        return {};
    }
    std::wstring check;
    if (!wide(first, check)) return {};
    std::string temp;
    const HANDLE h = create_unique(first, temp);
    if (h == INVALID_HANDLE_VALUE) return {};
    int error = fill(h, data, size);
    if (error) {
        CloseHandle(h);
        remove_now(temp);
        errno = error;
        return {};
    }
    // A move without replacing takes a name only when it is free, and
    // shows the file whole.
    error = EEXIST;
    for (int n = 1; n <= most && error == EEXIST; ++n) {
        const std::string path = n == 1 ? first : name(n);
        std::wstring w;
        if (!wide(path, w)) {
            error = errno;
            break;
        }
        if (with_retry(false, [&] { return move_held(h, w, false); })) {
            CloseHandle(h);
            return path;
        }
        error = win32::path_errno(GetLastError(), w);
    }
    CloseHandle(h);
    remove_now(temp);
    errno = error;
    return {};
}

int remove_stale_temporaries(const std::string& folder, const std::function<bool(const std::string&)>& ours,
                             bool old_names) {
    std::wstring w;
    if (!ours || !wide(folder, w)) return 0;
    // A folder that is a link or a junction leads to the user's own: never swept.
    const DWORD a = attributes(w);
    if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_DIRECTORY) || (a & FILE_ATTRIBUTE_REPARSE_POINT)) return 0;
    std::vector<std::string> links;
    int removed = sweep(folder, ours, old_names, &links);
    // A replace through a link of ours left its new file beside the end.
    for (const std::string& link : links) {
        std::wstring wlink;
        if (!wide(join(folder, link), wlink)) continue;
        const std::string end = link_end(wlink);
        if (end.empty()) continue;
        const std::string end_name = end.substr(name_start(end));
        removed += sweep(
            folder_of(end), [&end_name](const std::string& n) { return n == end_name; }, false, nullptr);
    }
    return removed;
}

int lock_file(const std::string& path, bool& held_elsewhere) {
    held_elsewhere = false;
    std::wstring w;
    if (!wide(path, w)) return -1;
    // The link itself is opened, never what it leads to, so that a link is
    // told apart (ELOOP) as the POSIX side tells it.
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    const DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
    HANDLE h = CreateFileW(w.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_ALWAYS, flags, nullptr);
    // The lock needs no write: a file this account may only read (one that
    // an administrator's start made) is locked all the same.
    bool read_only = false;
    if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
        h = CreateFileW(w.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, flags, nullptr);
        read_only = h != INVALID_HANDLE_VALUE;
        if (!read_only) SetLastError(ERROR_ACCESS_DENIED);
    }
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        const DWORD a = attributes(w);
        errno = a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) ? EISDIR : win32::path_errno(e, w);
        return -1;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        CloseHandle(h);
        errno = ELOOP;
        return -1;
    }
    if (!regular_handle(h)) {
        CloseHandle(h);
        return -1;
    }
    // One byte far past any content is locked, so that another instance's
    // byte added at the end (its knock) is never refused by the lock.
    OVERLAPPED at{};
    at.OffsetHigh = 0x40000000;
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        const DWORD e = GetLastError();
        held_elsewhere = e == ERROR_LOCK_VIOLATION || e == ERROR_IO_PENDING;
        CloseHandle(h);
        errno = held_elsewhere ? EWOULDBLOCK : win32::errno_of(e);
        return -1;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), (read_only ? _O_RDONLY : _O_RDWR) | _O_BINARY);
    if (fd < 0) CloseHandle(h);
    return fd;
}

void unlock_file(int fd) { close_file(fd); }

int open_regular(const std::string& path) {
    std::wstring w;
    if (!wide(path, w)) return -1;
    // Folders open too (with backup semantics) so that the handle, which
    // no later swap of the path can change, is what is checked.
    HANDLE h = INVALID_HANDLE_VALUE;
    with_retry(false, [&] {
        h = CreateFileW(w.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        return h != INVALID_HANDLE_VALUE;
    });
    if (h == INVALID_HANDLE_VALUE) {
        errno = win32::path_errno(GetLastError(), w);
        return -1;
    }
    if (!regular_handle(h)) {
        CloseHandle(h);
        return -1;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
    if (fd < 0) CloseHandle(h);
    return fd;
}

long read_some(int fd, void* data, std::size_t size) {
    return long(_read(fd, data, unsigned(std::min<std::size_t>(size, 1u << 30))));
}

std::int64_t file_size(int fd) {
    LARGE_INTEGER size{};
    const auto h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    return h != INVALID_HANDLE_VALUE && GetFileSizeEx(h, &size) ? std::int64_t(size.QuadPart) : -1;
}

void close_file(int fd) {
    if (fd >= 0) _close(fd);
}

std::FILE* fopen_regular(const std::string& path) {
    const int fd = open_regular(path);
    if (fd < 0) return nullptr;
    std::FILE* f = _fdopen(fd, "rb");
    if (!f) _close(fd);
    return f;
}

std::FILE* fopen_utf8(const std::string& path, const char* mode) {
    std::wstring w, wmode;
    if (!wide(path, w) || !win32::widen(mode, wmode)) return nullptr;
    return _wfopen(w.c_str(), wmode.c_str());
}

std::FILE* reopen_utf8(const std::string& path, const char* mode, std::FILE* stream) {
    std::wstring w, wmode;
    if (!wide(path, w) || !win32::widen(mode, wmode)) return nullptr;
    return _wfreopen(w.c_str(), wmode.c_str(), stream);
}

std::int64_t size_at(const std::string& path) {
    std::wstring w;
    if (!wide(path, w)) return -1;
    const HANDLE h = CreateFileW(w.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return -1;
    LARGE_INTEGER size{};
    const bool ok = GetFileSizeEx(h, &size);
    CloseHandle(h);
    return ok ? std::int64_t(size.QuadPart) : -1;
}

namespace {
Kind kind_of(DWORD attributes) {
    return attributes & FILE_ATTRIBUTE_DIRECTORY ? Kind::folder
           : attributes & FILE_ATTRIBUTE_DEVICE  ? Kind::other
                                                 : Kind::file;
}

// What a link or junction leads to: its end's attributes, opened through it.
Kind kind_through(const std::wstring& w) {
    const HANDLE h = CreateFileW(w.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return Kind::none;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = GetFileInformationByHandle(h, &info) && GetFileType(h) == FILE_TYPE_DISK;
    CloseHandle(h);
    return ok ? kind_of(info.dwFileAttributes) : Kind::other;
}
}  // namespace

Kind kind_at(const std::string& path) {
    std::wstring w;
    if (!wide(path, w)) return errno == ENODEV ? Kind::other : Kind::none;
    const DWORD a = attributes(w);
    if (a == INVALID_FILE_ATTRIBUTES) return Kind::none;
    return a & FILE_ATTRIBUTE_REPARSE_POINT ? kind_through(w) : kind_of(a);
}

bool exists_at(const std::string& path) {
    std::wstring w;
    if (!wide(path, w)) return errno == ENODEV;
    return attributes(w) != INVALID_FILE_ATTRIBUTES;
}

bool make_folders(const std::string& path) {
    std::wstring w;
    if (!wide(path, w)) return false;
    const DWORD a = attributes(w);
    if (a != INVALID_FILE_ATTRIBUTES) {
        if (kind_at(path) == Kind::folder) return true;
        errno = ENOTDIR;
        return false;
    }
    std::string trimmed = path;
    while (trimmed.size() > 1 && is_sep(trimmed.back()) && !(trimmed.size() == 3 && trimmed[1] == ':'))
        trimmed.pop_back();
    if (!wide(trimmed, w)) return false;
    if (CreateDirectoryW(w.c_str(), nullptr)) return true;
    DWORD e = GetLastError();
    if (e == ERROR_PATH_NOT_FOUND) {
        const std::string parent = folder_of(trimmed);
        if (parent == trimmed || parent == "." || !make_folders(parent)) return false;
        if (CreateDirectoryW(w.c_str(), nullptr)) return true;
        e = GetLastError();
    }
    // Made meanwhile by another process, or something else took the name.
    if (e == ERROR_ALREADY_EXISTS) {
        if (kind_at(trimmed) == Kind::folder) return true;
        errno = ENOTDIR;
        return false;
    }
    errno = win32::path_errno(e, w);
    return false;
}

bool list_folder(const std::string& path, std::vector<FolderEntry>& out) {
    out.clear();
    std::wstring w;
    if (!wide(path, w)) return false;
    if (!w.empty() && w.back() != L'\\' && w.back() != L'/') w += L'\\';
    WIN32_FIND_DATAW found;
    const HANDLE find =
        FindFirstFileExW((w + L"*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        if (e == ERROR_FILE_NOT_FOUND) return true;  // nothing in it, not even "." (a drive's root)
        errno = win32::path_errno(e, w);
        return false;
    }
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        FolderEntry entry;
        entry.name = win32::narrow(name);
        if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            entry.kind = kind_through(w + name);
            if (entry.kind == Kind::file) entry.size = size_at(path + "\\" + entry.name);
        } else {
            entry.kind = kind_of(found.dwFileAttributes);
            if (entry.kind == Kind::file)
                entry.size = std::int64_t((std::uint64_t(found.nFileSizeHigh) << 32) | found.nFileSizeLow);
        }
        out.push_back(std::move(entry));
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return true;
}

bool remove_file(const std::string& path) {
    std::wstring w;
    if (!wide(path, w)) return false;
    if (with_retry(false, [&] { return DeleteFileW(w.c_str()); })) return true;
    errno = win32::path_errno(GetLastError(), w);
    return false;
}

std::string resolved_path(const std::string& path) {
    std::wstring w;
    if (!wide(path, w)) return path;
    const HANDLE h = CreateFileW(w.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return path;
    std::wstring out(MAX_PATH, L'\0');
    DWORD n = GetFinalPathNameByHandleW(h, out.data(), DWORD(out.size()), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n >= out.size()) {
        out.resize(n + 1);
        n = GetFinalPathNameByHandleW(h, out.data(), DWORD(out.size()), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    }
    CloseHandle(h);
    if (n == 0 || n >= out.size()) return path;
    out.resize(n);
    // The plain spelling of the \\?\ form the call gives.
    if (out.rfind(L"\\\\?\\UNC\\", 0) == 0)
        out = L"\\\\" + out.substr(8);
    else if (out.rfind(L"\\\\?\\", 0) == 0)
        out = out.substr(4);
    std::string text = win32::narrow(out);
    if (!path.empty() && is_sep(path.back()) && !is_sep(text.back())) text += '\\';
    return text;
}

bool is_link(const std::string& path) {
    std::wstring w;
    if (!wide(path, w)) return false;
    const DWORD a = attributes(w);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool append_to_file(const std::string& path, const void* data, std::size_t size) {
    std::wstring w;
    if (!wide(path, w)) return false;
    const HANDLE h = CreateFileW(w.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        errno = win32::path_errno(GetLastError(), w);
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        CloseHandle(h);
        errno = ELOOP;
        return false;
    }
    if (!regular_handle(h)) {
        CloseHandle(h);
        return false;
    }
    DWORD wrote = 0;
    const bool ok = WriteFile(h, data, DWORD(size), &wrote, nullptr) && wrote == size;
    const int error = ok ? 0 : win32::last_errno();
    CloseHandle(h);
    errno = error;
    return ok;
}

// The library's own conversion throws on bytes that are not UTF-8; a user's
// name must never end the program.
std::filesystem::path to_path(const std::string& utf8) { return std::filesystem::path(win32::widen_replacing(utf8)); }

std::string path_text(const std::filesystem::path& path) { return win32::narrow(path.native()); }

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool same_place(const std::string& a, const std::string& b) {
    if (a == b) return true;
    const auto form = [](const std::string& path) {
        std::filesystem::path p = to_path(path).lexically_normal();
        if (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
        return p.native();
    };
    const std::wstring x = form(a), y = form(b);
    // The file system's own rule for case: ordinal, ignoring case.
    return CompareStringOrdinal(x.c_str(), int(x.size()), y.c_str(), int(y.size()), TRUE) == CSTR_EQUAL;
}

std::vector<std::string> drive_roots() {
    std::vector<std::string> roots;
    const DWORD drives = GetLogicalDrives();
    for (int letter = 0; letter < 26; ++letter)
        if (drives & (DWORD(1) << letter)) roots.push_back(std::string(1, char('A' + letter)) + ":\\");
    return roots;
}

std::vector<DataRoot> data_roots(const std::string&) {
    std::vector<DataRoot> roots;
    if (const std::string roaming = env_or("APPDATA"); !roaming.empty() && to_path(roaming).is_absolute())
        roots.push_back({roaming, false});
    // The system's own, which %APPDATA% names unless it was changed or removed.
    wchar_t folder[MAX_PATH];
    if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, folder))) {
        const std::string own = win32::narrow(folder, std::wcslen(folder));
        if (roots.empty() || !same_place(roots[0].folder, own)) roots.push_back({own, false});
    }
    return roots;
}

std::string account_home() { return ""; }

std::string private_temp_folder(const std::string& prefix, bool create) {
    wchar_t buf[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, buf);
    if (n == 0 || n > MAX_PATH) return "";
    const std::string folder = join(win32::narrow(buf, n), prefix);
    return private_subfolder(folder, create) ? folder : "";
}

bool private_subfolder(const std::string& path, bool create) {
    std::wstring w;
    if (!wide(path, w)) return false;
    if (create) CreateDirectoryW(w.c_str(), nullptr);
    const DWORD a = attributes(w);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) && !(a & FILE_ATTRIBUTE_REPARSE_POINT);
}

}  // namespace zkhost
