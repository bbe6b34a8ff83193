// The Windows side of the tests' host layer.
#include <windows.h>
#include <winioctl.h>
#include <psapi.h>

#include <io.h>

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <vector>

#include "host/testing.h"

namespace zkhost::test {

namespace {

// Gives the tests files, links, redirected output and process measurements through Win32 calls,
// and refuses what this system lacks with a fixed reason. Paths come in as UTF-8, are widened, and
// for most file calls go through long_form(), while system errors come back through last_error().
// Files held without sharing stay open in one map keyed by path until they are released.
// folder_links_work() tries make_folder_link() once in a temporary folder and remembers the
// answer.
std::wstring wide(const std::string& s) {
    if (s.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0);
    std::wstring w(std::size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), w.data(), n);
    return w;
}

std::string narrow(const std::wstring& w) {
    if (w.empty()) return {};
    // The first call only measures and the second fills. The length is given explicitly, so no
    // terminating null is counted.
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(std::size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

// The error code is read first, since later calls may change it.
std::string last_error() {
    const DWORD e = GetLastError();
    wchar_t* text = nullptr;
    // Inserts are ignored because there are no arguments to fill a message's placeholders. The
    // system allocates the text, which LocalFree must free.
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   e, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string s = text ? narrow(text) : "error " + std::to_string(e);
    if (text) LocalFree(text);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '.')) s.pop_back();
    return s;
}

// Long paths go through the \\?\ form, which takes no "/" and no relative part.
std::wstring long_form(const std::string& path) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(std::filesystem::path(wide(path)), ec);
    std::wstring w = p.make_preferred().wstring();
    if (w.rfind(L"\\\\", 0) == 0) return w;
    return L"\\\\?\\" + w;
}

}  // namespace

bool windows() { return true; }

std::string make_temp_folder(const std::string& prefix) {
    wchar_t buf[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, buf);
    if (n == 0) return {};
    // The system's temporary path ends with a backslash, so the name can follow directly.
    std::wstring base(buf, n);
    std::random_device rd;
    // A random tail can collide with an existing folder, so up to 100 names are tried.
    for (int i = 0; i < 100; ++i) {
        wchar_t tail[16];
        std::swprintf(tail, 16, L"%08x", unsigned(rd()));
        const std::wstring dir = base + wide(prefix) + tail;
        if (CreateDirectoryW(dir.c_str(), nullptr)) {
            std::string s = narrow(dir);
            for (char& c : s)
                if (c == '\\') c = '/';
            return s;
        }
        // Only a name already taken is worth another try; a missing or read-only parent would fail
        // each time.
        if (GetLastError() != ERROR_ALREADY_EXISTS) return {};
    }
    return {};
}

std::string null_device() { return "NUL"; }

bool make_fifo(const std::string&, std::string& why) {
    why = "Windows has no FIFOs in its file system";
    return false;
}

bool set_mode(const std::string&, unsigned, std::string& why) {
    why = "Windows files have no permission bits";
    return false;
}

bool give_away(const std::string&, std::string& why) {
    why = "Windows folders have no owner and group bits";
    return false;
}

long user_id() { return -1; }

std::size_t name_max(const std::string&) { return 255; }

bool hold_permission_bits() { return false; }
void release_permission_bits() {}

bool limit_file_size(std::uint64_t, std::string& why) {
    why = "Windows has no file-size limit for a process";
    return false;
}
void unlimit_file_size() {}

bool limit_children_address_space(std::uint64_t, std::string& why) {
    why = "a Windows job object's memory cap would bind this process too";
    return false;
}
void unlimit_children_address_space() {}

namespace {
// The map is built on first use, so it does not depend on the order in which globals are made.
std::map<std::string, HANDLE>& held() {
    static std::map<std::string, HANDLE> files;
    return files;
}
}  // namespace

bool hold_unshared(const std::string& path, std::string& why) {
    // A share mode of 0 makes other opens for reading, writing or deletion fail while this handle
    // lives. The open itself fails if someone already has the file open for reading.
    const HANDLE h =
        CreateFileW(long_form(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        why = last_error();
        return false;
    }
    release_unshared(path);
    held()[path] = h;
    return true;
}

void release_unshared(const std::string& path) {
    // The key is the path as it was given, so release needs the same spelling. An unknown path is
    // ignored.
    const auto it = held().find(path);
    if (it == held().end()) return;
    CloseHandle(it->second);
    held().erase(it);
}

namespace {
// The reparse data of a mount point (a junction), as FSCTL_SET_REPARSE_POINT takes it.
struct MountPointBuffer {
    DWORD tag;
    WORD data_length;
    WORD reserved;
    // Offsets and lengths are in bytes, not characters, and offsets count from the start of path.
    WORD substitute_offset, substitute_length, print_offset, print_length;
    // The first element of a longer run: both names follow here, each with its null, in a buffer
    // sized for them.
    wchar_t path[1];
};
}  // namespace

bool make_folder_link(const std::string& target, const std::string& link, std::string& why) {
    // A junction is an attribute of an existing empty folder, so the folder is made first and
    // removed again if a later step fails.
    if (!CreateDirectoryW(long_form(link).c_str(), nullptr)) {
        why = last_error();
        return false;
    }
    std::error_code ec;
    std::wstring to = std::filesystem::absolute(std::filesystem::path(wide(target)), ec).make_preferred().wstring();
    const std::wstring substitute = L"\\??\\" + to;
    // For C:\t the names have 8 and 4 characters, so with two nulls chars is 14 and the buffer 16
    // + 28 = 44 bytes.
    const std::size_t chars = substitute.size() + 1 + to.size() + 1;
    std::vector<unsigned char> buf(offsetof(MountPointBuffer, path) + chars * sizeof(wchar_t));
    auto* m = reinterpret_cast<MountPointBuffer*>(buf.data());
    m->tag = IO_REPARSE_TAG_MOUNT_POINT;
    // The length leaves out the 8 bytes of tag, length and reserved: 36 in the C:\t case.
    m->data_length = WORD(buf.size() - 8);
    m->substitute_offset = 0;
    m->substitute_length = WORD(substitute.size() * sizeof(wchar_t));
    // The display name starts after the first name and its null: (8 + 1) * 2 = 18 for C:\t.
    m->print_offset = WORD((substitute.size() + 1) * sizeof(wchar_t));
    m->print_length = WORD(to.size() * sizeof(wchar_t));
    std::copy(substitute.begin(), substitute.end(), m->path);
    m->path[substitute.size()] = 0;
    std::copy(to.begin(), to.end(), m->path + substitute.size() + 1);
    m->path[chars - 1] = 0;
    // Backup semantics is needed to open a folder at all, and the reparse flag opens the folder
    // itself rather than following a link.
    const HANDLE h = CreateFileW(long_form(link).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        why = last_error();
        RemoveDirectoryW(long_form(link).c_str());
        return false;
    }
    DWORD got = 0;
    const bool ok =
        DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, buf.data(), DWORD(buf.size()), nullptr, 0, &got, nullptr);
    // The reason is taken before CloseHandle can change the error. The folder is removed only
    // after the handle is closed, as an open handle would delay its removal.
    if (!ok) why = last_error();
    CloseHandle(h);
    if (!ok) RemoveDirectoryW(long_form(link).c_str());
    return ok;
}

bool folder_links_work() {
    // A static is set up once, so the probe touches the disk on the first call only.
    static const bool works = [] {
        const std::string folder = make_temp_folder("zk-link-probe-");
        if (folder.empty()) return false;
        std::string why;
        const bool made = make_folder_link(folder, folder + "/link", why);
        // This removes the junction and not its target. It must go first, because the outer folder
        // has to be empty to be removed.
        if (made) RemoveDirectoryW(long_form(folder + "/link").c_str());
        RemoveDirectoryW(long_form(folder).c_str());
        return made;
    }();
    return works;
}

long save_stdout() {
    // Buffered text is written now so that it reaches the old output. _dup returns -1 on failure,
    // which restore_stdout takes as nothing kept.
    std::fflush(stdout);
    return _dup(1);
}

void restore_stdout(long token) {
    if (token < 0) return;
    // What is still buffered goes to the redirected output before descriptor 1 is switched back;
    // the token is then closed and cannot be used again.
    std::fflush(stdout);
    _dup2(int(token), 1);
    _close(int(token));
}

long resident_kib() {
    PROCESS_MEMORY_COUNTERS c{};
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof c)) return -1;
    return long(c.WorkingSetSize / 1024);
}

double cpu_seconds(long pid) {
    // This limited right is enough for reading times. A pid that cannot be opened gives -1.
    const HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (!h) return -1;
    FILETIME created, ended, kernel, user;
    const bool ok = GetProcessTimes(h, &created, &ended, &kernel, &user);
    CloseHandle(h);
    if (!ok) return -1;
    // A FILETIME is a 64-bit count in two halves, in units of 100 ns, so 25,000,000 ticks divided
    // by 1e7 are 2.5 seconds.
    auto ticks = [](const FILETIME& t) { return (std::uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    return double(ticks(kernel) + ticks(user)) / 1e7;
}

}  // namespace zkhost::test
