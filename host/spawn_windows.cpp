// Windows side of what the tests and benchmarks need of processes beyond
// the program's own: the environment's wide-character setters, and children
// made with CreateProcessW, the C runtime's quoting and only their three
// standard handles inherited.
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/process.h"
#include "host/spawn.h"
#include "host/win32.h"

namespace zkhost {

using win32::narrow;
using win32::widen;

// Starts a program with CreateProcessW from UTF-8 arguments and tracks it through a Child that
// owns the process handle. spawn() converts the text, quotes the command line, builds an
// environment block and opens the standard handles, then closes its own copies whether or not the
// start worked. The handle decides whether a Child is valid, while pid_ is just for reporting.
// wait() goes through wait_for(), which stores the exit code, and release() ends a process that is
// still running before it closes the handle.
bool set_env(const std::string& name, const std::string& value) {
    std::wstring wname, wvalue;
    return !name.empty() && name.find('=') == std::string::npos && widen(name, wname) && widen(value, wvalue) &&
           SetEnvironmentVariableW(wname.c_str(), wvalue.c_str());
}

bool unset_env(const std::string& name) {
    std::wstring wname;
    if (name.empty() || !widen(name, wname)) return false;
    // Removing a variable that is not there is no failure, as on POSIX.
    return SetEnvironmentVariableW(wname.c_str(), nullptr) || GetLastError() == ERROR_ENVVAR_NOT_FOUND;
}

// Assignment calls release() first, so handle_ must already be null here.
Child::Child(Child&& other) noexcept { *this = std::move(other); }

Child& Child::operator=(Child&& other) noexcept {
    if (this != &other) {
        release();
        pid_ = other.pid_;
        handle_ = other.handle_;
        done_ = other.done_;
        status_ = other.status_;
        // Both are cleared so that one Child alone closes the handle.
        other.pid_ = -1;
        other.handle_ = nullptr;
    }
    return *this;
}

Child::~Child() { release(); }

void Child::release() {
    if (handle_) {
        if (!done_) {
            // TerminateProcess returns before the process is gone; waiting for it means its open
            // files are closed when release() returns.
            TerminateProcess(handle_, 1);
            wait();
        }
        CloseHandle(handle_);
    }
    handle_ = nullptr;
    pid_ = -1;
    done_ = false;
}

bool Child::valid() const { return handle_ != nullptr; }
long Child::pid() const { return pid_; }

int Child::wait() {
    int status = -1;
    if (!handle_) return -1;
    // A negative time is an endless wait in wait_for, so this returns the real exit code, or -1 if
    // the wait fails.
    wait_for(-1, status);
    return status;
}

// False means no child or time run out, and status is then untouched. An ms of 0 is a plain check.
bool Child::wait_for(int ms, int& status) {
    if (!handle_) return false;
    if (!done_) {
        const DWORD r = WaitForSingleObject(handle_, ms < 0 ? INFINITE : DWORD(ms));
        if (r == WAIT_TIMEOUT) return false;
        DWORD code = 0;
        done_ = true;
        // Large codes turn negative: an access violation, 0xC0000005, reads as -1073741819. A
        // failed wait also counts as done, with -1.
        status_ = r == WAIT_OBJECT_0 && GetExitCodeProcess(handle_, &code) ? int(code) : -1;
    }
    status = status_;
    return true;
}

void Child::kill() {
    // The child's exit code will be 1, which cannot be told from a program that returned 1 by
    // itself.
    if (handle_ && !done_) TerminateProcess(handle_, 1);
}

void Child::interrupt() {
    // This ends the process at once, with no chance to clean up; exit code 3 tells it from kill().
    if (handle_ && !done_) TerminateProcess(handle_, 3);
}

namespace {

// One argument as the C runtime's parser reads it back: backslashes are
// literal except before a quote, where each pair stands for one.
void append_quoted(std::wstring& line, const std::wstring& arg) {
    // An argument with no blank or quote goes in unchanged, backslashes included. An empty one
    // must be quoted or it would vanish from the line.
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    std::size_t slashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        // Before a quote, the waiting backslashes are doubled and one more escapes the quote: a\"b
        // is written as "a\\\"b". Before another character they go out as they were.
        line.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
        slashes = 0;
        line += c;
    }
    line.append(slashes * 2, L'\\');
    line += L'"';
}

// The name of an environment entry; the hidden "=C:=C:\..." ones start
// with their '='.
std::wstring entry_name(const std::wstring& entry) {
    // Searching from index 1 gives "=C:" for "=C:=C:\x" and "PATH" for "PATH=x".
    const std::size_t eq = entry.find(L'=', 1);
    return entry.substr(0, eq);
}

bool same_name(const std::wstring& a, const std::wstring& b) {
    // Ordinal comparison ignores case without regard to locale, so "Path" and "PATH" are one
    // variable.
    return CompareStringOrdinal(a.c_str(), int(a.size()), b.c_str(), int(b.size()), TRUE) == CSTR_EQUAL;
}

// The block CreateProcessW takes: ours with the changes, sorted by name
// without regard to case, as the system keeps it.
bool environment_block(const SpawnOptions& options, std::wstring& block) {
    std::vector<std::wstring> entries;
    if (wchar_t* env = GetEnvironmentStringsW()) {
        // The block is a run of null-terminated strings closed by an empty one, so each step
        // passes the text and its null.
        for (const wchar_t* p = env; *p; p += std::wcslen(p) + 1) entries.emplace_back(p);
        FreeEnvironmentStringsW(env);
    }
    std::vector<std::wstring> drop;
    for (const std::string& u : options.unset) {
        std::wstring w;
        if (!widen(u, w)) return false;
        drop.push_back(w);
    }
    std::vector<std::wstring> added;
    for (const auto& [name, value] : options.env) {
        std::wstring n, v;
        // A name with '=' in it would be split at the wrong place by the child, so the whole start
        // is refused.
        if (!widen(name, n) || !widen(value, v) || n.empty() || n.find(L'=') != std::wstring::npos) return false;
        // An added name also goes on the drop list, which removes the inherited value. The new
        // entries are kept apart until after the erase, or they would be dropped with it.
        drop.push_back(n);
        added.push_back(n + L"=" + v);
    }
    std::erase_if(entries, [&drop](const std::wstring& e) {
        const std::wstring name = entry_name(e);
        return std::any_of(drop.begin(), drop.end(), [&name](const std::wstring& d) { return same_name(name, d); });
    });
    entries.insert(entries.end(), added.begin(), added.end());
    std::stable_sort(entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) {
        const std::wstring x = entry_name(a), y = entry_name(b);
        return CompareStringOrdinal(x.c_str(), int(x.size()), y.c_str(), int(y.size()), TRUE) == CSTR_LESS_THAN;
    });
    block.clear();
    // A=1 and B=2 become A=1, null, B=2, null and a last null that ends the block.
    for (const std::wstring& e : entries) block += e + L'\0';
    block += L'\0';
    return true;
}

// A handle the child inherits: a file we open, or a copy of one of ours.
HANDLE open_for_child(const std::string& path, bool output, std::string& why) {
    // TRUE makes the handle inheritable, without which the child could not receive it.
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    std::wstring wide;
    if (!win32::file_path(path, wide)) {
        why = path + ": " + std::strerror(errno);
        return INVALID_HANDLE_VALUE;
    }
    const HANDLE h = CreateFileW(wide.c_str(), output ? GENERIC_WRITE : GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &sa,
                                 output ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // The error must be read before another system call replaces it.
    if (h == INVALID_HANDLE_VALUE) why = path + ": " + std::strerror(win32::last_errno());
    return h;
}

// A copy can be closed after the start without closing this process's own stream. Null means there
// is no such stream or it could not be copied, and the child then gets none.
HANDLE inherited_copy(DWORD which) {
    const HANDLE ours = GetStdHandle(which);
    HANDLE copy = nullptr;
    if (ours && ours != INVALID_HANDLE_VALUE &&
        DuplicateHandle(GetCurrentProcess(), ours, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
        return copy;
    return nullptr;
}

}  // namespace

Child spawn(const std::vector<std::string>& argv, const SpawnOptions& options, std::string* why) {
    std::string reason;
    auto fail = [why, &reason]() {
        if (why) *why = reason;
        return Child();
    };
    if (argv.empty() || argv[0].empty()) {
        reason = "no program to start";
        return fail();
    }
    std::wstring program, line, cwd, block;
    if (!widen(argv[0], program)) {
        reason = argv[0] + ": not a UTF-8 name";
        return fail();
    }
    // The program's own name is read up to the next quote, without escapes.
    line = L"\"" + program + L"\"";
    // argv[0] is already on the line; the others follow, each after one blank.
    for (std::size_t i = 1; i < argv.size(); ++i) {
        std::wstring arg;
        if (!widen(argv[i], arg)) {
            reason = "an argument that is not UTF-8";
            return fail();
        }
        line += L' ';
        append_quoted(line, arg);
    }
    if (!options.cwd.empty() && !widen(options.cwd, cwd)) {
        reason = options.cwd + ": not a UTF-8 name";
        return fail();
    }
    if (!environment_block(options, block)) {
        reason = "an environment variable that cannot be set";
        return fail();
    }

    // Null stands for no handle and INVALID_HANDLE_VALUE for a failed open; close_handles takes
    // both, so it can run at any stage.
    HANDLE std_handles[3] = {nullptr, nullptr, nullptr};
    auto close_handles = [&std_handles]() {
        for (HANDLE& h : std_handles) {
            if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
            h = nullptr;
        }
    };
    std_handles[0] = open_for_child(options.stdin_path.empty() ? "NUL" : options.stdin_path, false, reason);
    if (std_handles[0] == INVALID_HANDLE_VALUE) {
        close_handles();
        return fail();
    }
    std_handles[1] = options.stdout_path.empty() ? inherited_copy(STD_OUTPUT_HANDLE)
                                                 : open_for_child(options.stdout_path, true, reason);
    // inherited_copy returns null rather than this value, so only a failed open ends here, with
    // reason already set.
    if (std_handles[1] == INVALID_HANDLE_VALUE) {
        close_handles();
        return fail();
    }
    if (options.stderr_path.empty())
        std_handles[2] = inherited_copy(STD_ERROR_HANDLE);
    else if (options.stderr_path == options.stdout_path)
        DuplicateHandle(GetCurrentProcess(), std_handles[1], GetCurrentProcess(), &std_handles[2], 0, TRUE,
                        DUPLICATE_SAME_ACCESS);
    else
        std_handles[2] = open_for_child(options.stderr_path, true, reason);
    if (std_handles[2] == INVALID_HANDLE_VALUE) {
        close_handles();
        return fail();
    }

    // Only these handles reach the child, whatever else of ours is inheritable.
    HANDLE list[3];
    DWORD listed = 0;
    for (HANDLE h : std_handles)
        if (h) list[listed++] = h;
    SIZE_T size = 0;
    // This first call is expected to fail; it only reports how many bytes the list needs.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<unsigned char> attributes(size);
    auto* attr = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
    // The attribute keeps a pointer to the array and does not copy it, so list must live until the
    // process has been created.
    const bool limited = InitializeProcThreadAttributeList(attr, 1, 0, &size) &&
                         UpdateProcThreadAttribute(attr, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, list,
                                                   listed * sizeof(HANDLE), nullptr, nullptr);
    STARTUPINFOEXW si{};
    // The size is that of the extended structure, which carries the attribute list after the usual
    // fields.
    si.StartupInfo.cb = sizeof si;
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = std_handles[0];
    si.StartupInfo.hStdOutput = std_handles[1];
    si.StartupInfo.hStdError = std_handles[2];
    si.lpAttributeList = limited ? attr : nullptr;
    PROCESS_INFORMATION pi{};
    // The block holds wide characters, and without the Unicode flag it would be read as ANSI text.
    const DWORD flags = CREATE_UNICODE_ENVIRONMENT | (limited ? EXTENDED_STARTUPINFO_PRESENT : 0);
    // CreateProcessW may write into the command line, hence the mutable buffer. Inheritance must
    // be TRUE for the handle list to be accepted.
    const BOOL started = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, flags, block.data(),
                                        cwd.empty() ? nullptr : cwd.c_str(), &si.StartupInfo, &pi);
    // Saved now because the cleanup calls below may change it.
    const DWORD error = GetLastError();
    if (limited) DeleteProcThreadAttributeList(attr);
    // The child has its own handles by now; keeping these would hold its output files open here.
    close_handles();
    if (!started) {
        reason = argv[0] + ": " + std::strerror(win32::errno_of(error));
        return fail();
    }
    // Only the process handle is needed, and Child takes that over.
    CloseHandle(pi.hThread);
    Child child;
    child.handle_ = pi.hProcess;
    child.pid_ = long(pi.dwProcessId);
    return child;
}

}  // namespace zkhost
