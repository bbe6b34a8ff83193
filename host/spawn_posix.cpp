// POSIX side of what the tests and benchmarks need of processes beyond the
// program's own: the environment's setters and children.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "host/process.h"
#include "host/spawn.h"

// Starts a program with fork and execve and tracks it through a Child that owns the process until
// it is reaped. spawn() prepares arguments, environment and files first, forks, then waits on a
// pipe to learn whether exec worked, so a failed start comes back as an empty Child with a reason.
// Once a wait has reaped the process, done_ and status_ keep the answer and no more signals go to
// that pid. Destroying or overwriting a Child that still runs kills and reaps it.
extern char** environ;

namespace zkhost {

bool set_env(const std::string& name, const std::string& value) {
    return !name.empty() && name.find('=') == std::string::npos && setenv(name.c_str(), value.c_str(), 1) == 0;
}

bool unset_env(const std::string& name) { return !name.empty() && unsetenv(name.c_str()) == 0; }

// Assignment calls release() first, so the fields must already hold their no-child values here.
Child::Child(Child&& other) noexcept { *this = std::move(other); }

Child& Child::operator=(Child&& other) noexcept {
    if (this != &other) {
        release();
        pid_ = other.pid_;
        done_ = other.done_;
        status_ = other.status_;
        // Clearing the source's pid keeps its destructor from killing the process that has just
        // moved.
        other.pid_ = -1;
    }
    return *this;
}

Child::~Child() { release(); }

// SIGKILL cannot be caught, so the wait() after it ends, and it leaves no zombie behind.
void Child::release() {
    if (pid_ > 0 && !done_) {
        ::kill(pid_t(pid_), SIGKILL);
        wait();
    }
    pid_ = -1;
    done_ = false;
}

bool Child::valid() const { return pid_ > 0; }
long Child::pid() const { return pid_; }

namespace {
// Exit codes stay as they are and a signal n becomes -1 - n: exit 7 gives 7, SIGKILL (9) gives
// -10. Signals start at 1, so -1 is left to mean an unknown status.
int decode(int raw) {
    if (WIFEXITED(raw)) return WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) return -1 - WTERMSIG(raw);
    return -1;
}
}  // namespace

int Child::wait() {
    if (pid_ <= 0) return -1;
    // A pid can be reaped once only; later calls answer from the stored status.
    if (done_) return status_;
    int raw = 0;
    pid_t r;
    do r = waitpid(pid_t(pid_), &raw, 0);
    while (r < 0 && errno == EINTR);
    done_ = true;
    status_ = r == pid_t(pid_) ? decode(raw) : -1;
    return status_;
}

// Polls until the child ends or ms have passed. The first poll comes before the time check, so 0
// or a negative ms still notices a child that has ended. status is written only when true is
// returned.
bool Child::wait_for(int ms, int& status) {
    if (pid_ <= 0) return false;
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        if (!done_) {
            int raw = 0;
            const pid_t r = waitpid(pid_t(pid_), &raw, WNOHANG);
            // waitpid gives 0 while the child runs. An error other than EINTR would come back on
            // every poll, so it ends the wait with -1.
            if (r == pid_t(pid_) || (r < 0 && errno != EINTR)) {
                done_ = true;
                status_ = r == pid_t(pid_) ? decode(raw) : -1;
            }
        }
        if (done_) {
            status = status_;
            return true;
        }
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        // The nanosecond part may be negative: from 1.9 s to 2.1 s it is 1000 - 800 = 200 ms.
        const long long spent = (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000;
        if (spent >= ms) return false;
        const timespec step{0, 2000000};
        nanosleep(&step, nullptr);
    }
}

void Child::kill() {
    // After reaping, the system may give the pid to another process, hence the done_ test. This
    // only sends the signal; a wait must still collect the child.
    if (pid_ > 0 && !done_) ::kill(pid_t(pid_), SIGKILL);
}

void Child::interrupt() {
    if (pid_ > 0 && !done_) ::kill(pid_t(pid_), SIGTERM);
}

namespace {

// Close-on-exec keeps the original descriptor out of the new program, which gets its copy through
// dup2.
int open_for_child(const std::string& path, bool output) {
    const int flags = output ? O_WRONLY | O_CREAT | O_TRUNC : O_RDONLY;
    int fd;
    do fd = open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, 0666);
    while (fd < 0 && errno == EINTR);
    return fd;
}

bool named(const std::string& entry, const std::string& name) {
    // The '=' must follow directly: "HOME" matches "HOME=/x" but not "HOMEDIR=/x". The size test
    // comes first so that the index is in range.
    return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 && entry[name.size()] == '=';
}

void close_all(const int* fds, int n) {
    for (int i = 0; i < n; ++i)
        if (fds[i] >= 0) close(fds[i]);
}

}  // namespace

Child spawn(const std::vector<std::string>& argv, const SpawnOptions& options, std::string* why) {
    auto fail = [why](const std::string& text) {
        if (why) *why = text;
        return Child();
    };
    if (argv.empty() || argv[0].empty()) return fail("no program to start");

    // Everything the child needs is made before the fork: between fork and
    // exec only calls that are safe in a copy of a threaded process are made.
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        const std::string entry = *e;
        bool drop = false;
        for (const std::string& u : options.unset) drop = drop || named(entry, u);
        for (const auto& [name, value] : options.env) drop = drop || named(entry, name);
        if (!drop) env.push_back(entry);
    }
    // Added after the filtering, so a name in both unset and env ends up set.
    for (const auto& [name, value] : options.env) env.push_back(name + "=" + value);
    // These hold pointers into the strings of env and argv_copy, so neither vector may change
    // before execve.
    std::vector<char*> envp, args;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argv_copy = argv;
    for (std::string& a : argv_copy) args.push_back(a.data());
    args.push_back(nullptr);

    // -1 means the child keeps this process's own descriptor.
    int fds[3] = {-1, -1, -1};
    fds[0] = open_for_child(options.stdin_path.empty() ? "/dev/null" : options.stdin_path, false);
    if (fds[0] < 0) return fail(options.stdin_path + ": " + std::strerror(errno));
    if (!options.stdout_path.empty()) {
        fds[1] = open_for_child(options.stdout_path, true);
        if (fds[1] < 0) {
            const int e = errno;
            close_all(fds, 3);
            return fail(options.stdout_path + ": " + std::strerror(e));
        }
    }
    if (!options.stderr_path.empty()) {
        // One path for both shares a single open file and its offset; opening it twice would let
        // the two streams overwrite each other.
        fds[2] = options.stderr_path == options.stdout_path ? dup(fds[1]) : open_for_child(options.stderr_path, true);
        if (fds[2] < 0) {
            const int e = errno;
            close_all(fds, 3);
            return fail(options.stderr_path + ": " + std::strerror(e));
        }
    }
    // The child reports a failed exec through this pipe; a successful exec
    // closes it.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        const int e = errno;
        close_all(fds, 3);
        return fail(std::strerror(e));
    }
    const char* cwd = options.cwd.empty() ? nullptr : options.cwd.c_str();
    const pid_t pid = fork();
    if (pid == 0) {
        // Which stage failed: 1 the standard files, 2 the change of folder, 3 the exec.
        int step = 0;
        // Descriptors 0..2 may already be what we open; dup2 onto itself
        // would leave close-on-exec set, so those are cleared by hand.
        for (int i = 0; i < 3; ++i) {
            if (fds[i] < 0) continue;
            if (fds[i] == i ? fcntl(i, F_SETFD, 0) != 0 : dup2(fds[i], i) < 0) step = 1;
        }
        if (!step && cwd && chdir(cwd) != 0) step = 2;
        // No PATH search is made, and a relative program name is looked up from the new cwd.
        if (!step) execve(args[0], args.data(), envp.data());
        const int e[2] = {step ? step : 3, errno};
        if (write(report[1], e, sizeof e) < 0) {}
        // _exit skips exit handlers and the flushing of stdio buffers copied from the parent.
        _exit(127);
    }
    const int fork_error = errno;
    // The parent's write end must be closed before the read below, or the read would not see end
    // of file after a successful exec.
    close(report[1]);
    close_all(fds, 3);
    if (pid < 0) {
        close(report[0]);
        return fail(std::string("fork: ") + std::strerror(fork_error));
    }
    int e[2] = {0, 0};
    ssize_t n;
    do n = read(report[0], e, sizeof e);
    while (n < 0 && errno == EINTR);
    close(report[0]);
    Child child;
    child.pid_ = long(pid);
    // A full record means the start failed; end of file gives n == 0 and means exec went through.
    if (n == ssize_t(sizeof e)) {
        child.wait();
        const std::string where = e[0] == 2 ? options.cwd : e[0] == 1 ? std::string("standard files") : argv[0];
        return fail(where + ": " + std::strerror(e[1]));
    }
    return child;
}

}  // namespace zkhost
