// Windows side of the host's environment and processes: wide-character
// variables and the wide command line.
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/process.h"
#include "host/win32.h"

namespace zkhost {

using win32::narrow;
using win32::widen;

bool get_env(const std::string& name, std::string& value) {
    std::wstring wname;
    if (name.empty() || !widen(name, wname)) return false;
    std::wstring buf(64, L'\0');
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        const DWORD n = GetEnvironmentVariableW(wname.c_str(), buf.data(), DWORD(buf.size()));
        if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return false;
        if (n < buf.size()) {
            value = narrow(buf.c_str(), n);
            return true;
        }
        buf.resize(n);
    }
}

long process_id() { return long(GetCurrentProcessId()); }

bool process_alive(long pid) {
    if (pid <= 0) return false;
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, DWORD(pid));
    if (!h) {
        // ERROR_INVALID_PARAMETER: no process has that id. Anything else
        // (another account's process) is one that runs.
        if (GetLastError() == ERROR_INVALID_PARAMETER) return false;
        h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
        if (!h) return GetLastError() != ERROR_INVALID_PARAMETER;
        DWORD code = 0;
        const bool running = !GetExitCodeProcess(h, &code) || code == STILL_ACTIVE;
        CloseHandle(h);
        return running;
    }
    // An ended process stays openable while a handle to it is held; its
    // handle is then signalled.
    const bool running = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
    CloseHandle(h);
    return running;
}

std::string executable_path() {
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buf.data(), DWORD(buf.size()));
        if (n == 0) return {};
        if (n < buf.size()) return narrow(buf.c_str(), n);
        buf.resize(buf.size() * 2);
    }
}

std::vector<std::string> arguments(int argc, char** argv) {
    int n = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &n);
    if (!wide) return {argv, argv + argc};
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back(narrow(wide[i], std::wcslen(wide[i])));
    LocalFree(wide);
    return out;
}

}  // namespace zkhost
