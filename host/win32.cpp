// The Windows sides' shared text and error conversions.
#include "host/win32.h"

#include <windows.h>

#include <cerrno>

namespace zkhost::win32 {

// Two calls: the one with no buffer counts the UTF-16 units, the second fills exactly that many.
// The length is passed, so no terminator is counted. On failure out is left empty.
bool widen(const std::string& utf8, std::wstring& out) {
    out.clear();
    // The system call treats a length of zero as an error, so empty text is answered here.
    if (utf8.empty()) return true;
    // The call takes its length as an int, which a larger size would not fit.
    if (utf8.size() > 0x7FFFFFFF) {
        errno = ENAMETOOLONG;
        return false;
    }
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), int(utf8.size()), nullptr, 0);
    if (n <= 0) {
        errno = EILSEQ;
        return false;
    }
    out.resize(std::size_t(n));
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), int(utf8.size()), out.data(), n);
    return true;
}

// Flag 0 lets bad bytes become U+FFFD where widen's flag fails the call. Empty, over-long and
// failed input all give an empty string, and errno is not set.
std::wstring widen_replacing(const std::string& utf8) {
    if (utf8.empty() || utf8.size() > 0x7FFFFFFF) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    if (n <= 0) return {};
    std::wstring out(std::size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), n);
    return out;
}

std::string narrow(const wchar_t* text, std::size_t length) {
    if (length == 0) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, int(length), nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(std::size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, int(length), out.data(), n, nullptr, nullptr);
    return out;
}

bool file_path(const std::string& utf8, std::wstring& out) {
    // The system's calls end a name at its first zero character, so the rest would be lost and
    // another file named.
    if (utf8.empty() || utf8.find('\0') != std::string::npos) {
        errno = ENOENT;
        return false;
    }
    if (!widen(utf8, out)) return false;
    // Folders stop at 248 characters, files at 260; past that, and for any
    // name already in the \\?\ form, the system takes the path as it is.
    if (out.size() < 240 || out.rfind(L"\\\\?\\", 0) == 0 || out.rfind(L"\\\\.\\", 0) == 0) return true;
    // Without a buffer the call returns the room needed, terminator included; with one, the length
    // without it. A 300-character result gives n = 301 and got = 300, so got >= n means the path
    // grew between the calls.
    const DWORD n = GetFullPathNameW(out.c_str(), 0, nullptr, nullptr);
    if (n == 0) {
        errno = last_errno();
        return false;
    }
    std::wstring full(n, L'\0');
    const DWORD got = GetFullPathNameW(out.c_str(), n, full.data(), nullptr);
    if (got == 0 || got >= n) {
        errno = ENAMETOOLONG;
        return false;
    }
    full.resize(got);
    // A UNC path swaps its two leading backslashes for the prefix: \\server\share becomes
    // \\?\UNC\server\share.
    if (full.rfind(L"\\\\", 0) == 0)
        out = L"\\\\?\\UNC\\" + full.substr(2);
    else
        out = L"\\\\?\\" + full;
    return true;
}

int errno_of(unsigned long code) {
    switch (code) {
    case ERROR_SUCCESS: return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME: return ENOENT;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD: return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE: return EBUSY;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_DIRECTORY: return ENOTDIR;
    case ERROR_DIR_NOT_EMPTY: return ENOTEMPTY;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_WRITE_PROTECT: return EROFS;
    case ERROR_CANT_RESOLVE_FILENAME: return ELOOP;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    case ERROR_INVALID_PARAMETER: return EINVAL;
    case ERROR_NO_UNICODE_TRANSLATION: return EILSEQ;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION: return ENOTSUP;
    case ERROR_BAD_EXE_FORMAT: return ENOEXEC;
    // A code not listed still reads as a failure, never as 0.
    default: return EIO;
    }
}

// Call it right after the failure, before another system call replaces the thread's last error.
int last_errno() { return errno_of(GetLastError()); }

// Climbs one part a round. For C:\a.txt\b with a.txt a file, p becomes C:\a.txt, which exists and
// is no folder: ENOTDIR. The code is passed in because the queries here may change the last error.
int path_errno(unsigned long code, const std::wstring& path) {
    if (code != ERROR_PATH_NOT_FOUND && code != ERROR_FILE_NOT_FOUND) return errno_of(code);
    // The first folder above that exists tells: a file there is why.
    std::wstring p = path;
    for (;;) {
        // Skipping trailing separators makes every round drop a real part, so the loop ends: C:\x
        // leads to C:\, where no separator stands before the colon, and so to ENOENT.
        const std::size_t end = p.find_last_not_of(L"\\/");
        const std::size_t sep = end == std::wstring::npos ? end : p.find_last_of(L"\\/", end);
        if (sep == std::wstring::npos || sep == 0) return ENOENT;
        p.resize(sep);
        if (p.back() == L':') p += L'\\';  // a drive's root
        const DWORD a = GetFileAttributesW(p.c_str());
        if (a != INVALID_FILE_ATTRIBUTES) return (a & FILE_ATTRIBUTE_DIRECTORY) ? ENOENT : ENOTDIR;
    }
}

}  // namespace zkhost::win32
