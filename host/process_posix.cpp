// POSIX side of the host's environment and processes.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "host/process.h"

namespace zkhost {

bool get_env(const std::string& name, std::string& value) {
    const char* v = name.empty() ? nullptr : std::getenv(name.c_str());
    // A variable set to nothing still counts as set; `value` is untouched on false.
    if (!v) return false;
    value = v;
    return true;
}

long process_id() { return long(getpid()); }

bool process_alive(long pid) {
    // To kill(), 0 and negative ids mean process groups; larger ones would not survive the cast.
    if (pid <= 0 || pid > long(INT_MAX)) return false;
    // Signal 0 only probes; EPERM still means a process exists.
    return kill(pid_t(pid), 0) == 0 || errno != ESRCH;
}

std::string executable_path() {
    std::string buf(256, '\0');
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) return {};
        // readlink truncates silently, so a full buffer (256 of 256) retries with 512.
        if (std::size_t(n) < buf.size()) return buf.substr(0, std::size_t(n));
        buf.resize(buf.size() * 2);
    }
}

std::vector<std::string> arguments(int argc, char** argv) { return {argv, argv + argc}; }

}  // namespace zkhost
