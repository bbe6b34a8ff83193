// The Windows side of the tests' host layer.
#include <windows.h>
#include <winioctl.h>
#include <psapi.h>

#include <io.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <vector>

#include "host/testing.h"

namespace zkhost::test {

namespace {

std::wstring wide(const std::string& s) {
    if (s.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0);
    std::wstring w(std::size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), w.data(), n);
    return w;
}

std::string narrow(const std::wstring& w) {
    if (w.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(std::size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

std::string last_error() {
    const DWORD e = GetLastError();
    wchar_t* text = nullptr;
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
    std::wstring base(buf, n);
    std::random_device rd;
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
std::map<std::string, HANDLE>& held() {
    static std::map<std::string, HANDLE> files;
    return files;
}
}  // namespace

bool hold_unshared(const std::string& path, std::string& why) {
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
    WORD substitute_offset, substitute_length, print_offset, print_length;
    wchar_t path[1];
};
}  // namespace

bool make_folder_link(const std::string& target, const std::string& link, std::string& why) {
    if (!CreateDirectoryW(long_form(link).c_str(), nullptr)) {
        why = last_error();
        return false;
    }
    std::error_code ec;
    std::wstring to = std::filesystem::absolute(std::filesystem::path(wide(target)), ec).make_preferred().wstring();
    const std::wstring substitute = L"\\??\\" + to;
    const std::size_t chars = substitute.size() + 1 + to.size() + 1;
    std::vector<unsigned char> buf(offsetof(MountPointBuffer, path) + chars * sizeof(wchar_t));
    auto* m = reinterpret_cast<MountPointBuffer*>(buf.data());
    m->tag = IO_REPARSE_TAG_MOUNT_POINT;
    m->data_length = WORD(buf.size() - 8);
    m->substitute_offset = 0;
    m->substitute_length = WORD(substitute.size() * sizeof(wchar_t));
    m->print_offset = WORD((substitute.size() + 1) * sizeof(wchar_t));
    m->print_length = WORD(to.size() * sizeof(wchar_t));
    std::copy(substitute.begin(), substitute.end(), m->path);
    m->path[substitute.size()] = 0;
    std::copy(to.begin(), to.end(), m->path + substitute.size() + 1);
    m->path[chars - 1] = 0;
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
    if (!ok) why = last_error();
    CloseHandle(h);
    if (!ok) RemoveDirectoryW(long_form(link).c_str());
    return ok;
}

bool make_file_link(const std::string& target, const std::string& link, std::string& why) {
    // A relative target stays relative, read from the link's folder.
    std::wstring to = wide(target);
    std::replace(to.begin(), to.end(), L'/', L'\\');
    if (!CreateSymbolicLinkW(long_form(link).c_str(), to.c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
        why = last_error();
        return false;
    }
    // Wine answers success and makes nothing.
    const DWORD a = GetFileAttributesW(long_form(link).c_str());
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
    why = "the system said it made the link, but there is none";
    return false;
}

namespace {
// Tries `make` on a link to a new folder or file in a fresh temporary folder.
bool links_work(bool folder, std::string& why) {
    const std::string dir = make_temp_folder("zk-links-");
    if (dir.empty()) {
        why = "no temporary folder";
        return false;
    }
    const std::string target = dir + "/target", link = dir + "/link";
    const bool made = folder ? CreateDirectoryW(long_form(target).c_str(), nullptr)
                             : CloseHandle(CreateFileW(long_form(target).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    bool ok = made && (folder ? make_folder_link(target, link, why) : make_file_link(target, link, why));
    if (!made) why = last_error();
    std::string left;
    remove_tree(dir, left);
    return ok;
}
}  // namespace

bool folder_links(std::string& why) {
    static std::string said;
    static const bool ok = links_work(true, said);
    why = said;
    return ok;
}

bool file_links(std::string& why) {
    static std::string said;
    static const bool ok = links_work(false, said);
    why = said;
    return ok;
}

namespace {
// Through the \\?\ form, which the library's own removal does not take past
// 260 characters; a link or junction is removed itself, never entered.
bool remove_wide(const std::wstring& w, std::string& why) {
    const DWORD a = GetFileAttributesW(w.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) {
        const DWORD e = GetLastError();
        if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) return true;
        why = last_error();
        return false;
    }
    bool ok = true;
    if ((a & FILE_ATTRIBUTE_DIRECTORY) && !(a & FILE_ATTRIBUTE_REPARSE_POINT)) {
        WIN32_FIND_DATAW found{};
        const HANDLE find = FindFirstFileW((w + L"\\*").c_str(), &found);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = found.cFileName;
                if (name != L"." && name != L"..") ok = remove_wide(w + L"\\" + name, why) && ok;
            } while (FindNextFileW(find, &found));
            FindClose(find);
        }
    }
    if (a & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(w.c_str(), a & ~DWORD(FILE_ATTRIBUTE_READONLY));
    const bool gone = (a & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(w.c_str()) : DeleteFileW(w.c_str());
    if (!gone && ok) why = last_error();
    return gone && ok;
}
}  // namespace

bool remove_tree(const std::string& path, std::string& why) {
    std::wstring w = long_form(path);
    while (w.size() > 7 && (w.back() == L'\\' || w.back() == L'/')) w.pop_back();
    return remove_wide(w, why);
}

long save_stdout() {
    std::fflush(stdout);
    return _dup(1);
}

void restore_stdout(long token) {
    if (token < 0) return;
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
    const HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (!h) return -1;
    FILETIME created, ended, kernel, user;
    const bool ok = GetProcessTimes(h, &created, &ended, &kernel, &user);
    CloseHandle(h);
    if (!ok) return -1;
    auto ticks = [](const FILETIME& t) { return (std::uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    return double(ticks(kernel) + ticks(user)) / 1e7;
}

}  // namespace zkhost::test
