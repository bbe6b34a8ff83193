// The POSIX side of the tests' host layer.
#include <errno.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/testing.h"

namespace zkhost::test {

// Gives the tests files with special rules, process limits and process measurements through Linux
// and POSIX calls. Functions that can fail for a reason put the system's message in why. The holds
// and limits work in pairs: the first call saves the present state and sets a flag, and the second
// puts it back, doing nothing if the flag is not set. Capabilities are saved per thread, whereas
// the two resource limits are kept once for the whole process.
bool windows() { return false; }

std::string make_temp_folder(const std::string& prefix) {
    std::error_code ec;
    std::string tmpl = (std::filesystem::temp_directory_path(ec) / (prefix + "XXXXXX")).string();
    // mkdtemp replaces the X's in the string itself, so tmpl then holds the real name.
    return mkdtemp(tmpl.data()) ? tmpl : std::string();
}

std::string null_device() { return "/dev/null"; }

bool make_fifo(const std::string& path, std::string& why) {
    if (mkfifo(path.c_str(), 0600) == 0) return true;
    why = strerror(errno);
    return false;
}

bool set_mode(const std::string& path, unsigned mode, std::string& why) {
    if (chmod(path.c_str(), mode_t(mode)) == 0) return true;
    why = strerror(errno);
    return false;
}

bool give_away(const std::string& path, std::string& why) {
    // Changing the owner normally takes root, which moves uid 0's file to uid 1. Otherwise the
    // group is given full access, and why tells of the chmod, the last call made.
    if (chown(path.c_str(), getuid() + 1, getgid()) == 0 || chmod(path.c_str(), 0770) == 0) return true;
    why = strerror(errno);
    return false;
}

long user_id() { return long(getuid()); }

std::size_t name_max(const std::string& folder) {
    const long n = pathconf(folder.c_str(), _PC_NAME_MAX);
    // pathconf gives -1 both for an error and for no limit; 255 serves for either.
    return n > 0 ? std::size_t(n) : 255;
}

namespace {
// Version 3 of this interface passes 64 capability bits as two 32-bit halves, hence the arrays of
// two. Pid 0 means the calling thread.
__user_cap_header_struct cap_header{_LINUX_CAPABILITY_VERSION_3, 0};
thread_local __user_cap_data_struct cap_saved[2]{};
thread_local bool cap_held = false;
}  // namespace

bool hold_permission_bits() {
    // A second hold is refused, as it would overwrite the saved set with the lowered one.
    if (cap_held || syscall(SYS_capget, &cap_header, cap_saved) != 0) return false;
    __user_cap_data_struct lowered[2] = {cap_saved[0], cap_saved[1]};
    // Both capabilities have numbers below 32 (1 and 2), so they lie in the first half, with mask
    // 6. Only the effective set changes; the permitted set is what lets release raise them again.
    lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    cap_held = syscall(SYS_capset, &cap_header, lowered) == 0;
    return cap_held;
}

void release_permission_bits() {
    if (cap_held) syscall(SYS_capset, &cap_header, cap_saved);
    cap_held = false;
}

namespace {
rlimit fsize_saved{};
bool fsize_held = false;
void (*xfsz_saved)(int) = nullptr;
}  // namespace

bool limit_file_size(std::uint64_t bytes, std::string& why) {
    // An earlier cap is lifted first, so that the saved limit is the original and not that cap.
    if (fsize_held) unlimit_file_size();
    if (getrlimit(RLIMIT_FSIZE, &fsize_saved) != 0) {
        why = strerror(errno);
        return false;
    }
    rlimit small = fsize_saved;
    // Only the soft limit moves. Lowering the hard one could not be undone without privilege.
    small.rlim_cur = rlim_t(bytes);
    // SIGXFSZ ends a process by default; ignored, it leaves the write to fail with EFBIG. It is
    // set before the limit, so no write meets the cap with the old action in place.
    xfsz_saved = std::signal(SIGXFSZ, SIG_IGN);
    if (setrlimit(RLIMIT_FSIZE, &small) != 0) {
        why = strerror(errno);
        std::signal(SIGXFSZ, xfsz_saved);
        return false;
    }
    fsize_held = true;
    return true;
}

void unlimit_file_size() {
    if (!fsize_held) return;
    // The limit goes back before the signal's action, the reverse of the order in which they were
    // set.
    setrlimit(RLIMIT_FSIZE, &fsize_saved);
    std::signal(SIGXFSZ, xfsz_saved);
    fsize_held = false;
}

namespace {
rlimit as_saved{};
bool as_held = false;
}  // namespace

// The cap is this process's soft limit while the child is started: a fork
// inherits it and keeps it through exec. This process, already running, only
// fails a new mapping past the cap in that short time, and its own use is far
// below the caps the tests give.
bool limit_children_address_space(std::uint64_t bytes, std::string& why) {
    if (as_held) unlimit_children_address_space();
    if (getrlimit(RLIMIT_AS, &as_saved) != 0) {
        why = strerror(errno);
        return false;
    }
    rlimit cap = as_saved;
    cap.rlim_cur = rlim_t(bytes);
    // A soft limit above the hard one is an error, so it is cut down: 8 GiB asked under a hard
    // limit of 4 GiB gives 4 GiB.
    if (as_saved.rlim_max != RLIM_INFINITY && cap.rlim_cur > as_saved.rlim_max) cap.rlim_cur = as_saved.rlim_max;
    if (setrlimit(RLIMIT_AS, &cap) != 0) {
        why = strerror(errno);
        return false;
    }
    as_held = true;
    return true;
}

void unlimit_children_address_space() {
    if (as_held) setrlimit(RLIMIT_AS, &as_saved);
    as_held = false;
}

bool hold_unshared(const std::string&, std::string& why) {
    why = "POSIX files have no share modes";
    return false;
}
void release_unshared(const std::string&) {}

bool make_folder_link(const std::string& target, const std::string& link, std::string& why) {
    // The target is stored as text and need not exist; a relative one is resolved from the link's
    // own folder.
    if (symlink(target.c_str(), link.c_str()) == 0) return true;
    why = strerror(errno);
    return false;
}

bool folder_links_work() { return true; }

long save_stdout() {
    // Buffered text is written now, so it reaches the old output and not the one set later.
    fflush(stdout);
    return dup(1);
}

void restore_stdout(long token) {
    if (token < 0) return;
    // Text still buffered belongs to the redirected output and must go there before descriptor 1
    // is switched. The token is closed here, so it serves once.
    fflush(stdout);
    dup2(int(token), 1);
    close(int(token));
}

long resident_kib() {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

double cpu_seconds(long pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // The program's name stands in parentheses and may itself hold blanks or ")", so the last one
    // marks its end. A process that is gone yields no text and so -1.
    const auto close_paren = all.rfind(')');
    if (close_paren == std::string::npos) return -1;
    // Fields after the name: state is field 3; utime and stime are 14 and 15.
    std::istringstream rest(all.substr(close_paren + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // i is the field's own number in the stat line, starting at 3 because the pid and name are
    // already cut off.
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    // Both are in clock ticks: 150 + 50 at 100 ticks a second is 2 seconds.
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

}  // namespace zkhost::test
