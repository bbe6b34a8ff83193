// Runs a program of the build as a separate process on its own temporary
// HOME and data folder, under SDL's dummy drivers unless told otherwise,
// and gives back its exit code and what it wrote; and the two things the
// in-process measuring tools need: an end after some seconds, and the
// process's resident memory.
#pragma once

#include <SDL.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace app_run {

struct Result {
    int exit_code = -1;  // -1: killed after the time limit
    std::string log;     // LV_AUTOTEST_LOG (standard output)
    std::string err;     // standard error
};

inline std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// env: variables set (an empty value unsets); HOME and XDG_DATA_HOME come
// from `root`, and the desktop-session probes are always unset. A non-zero
// address_space caps the program's address space (bytes), as a user's
// `ulimit -v` would.
// A program started by `start`, to be waited for with `finish`.
struct Started {
    pid_t pid = -1;
    std::string log, err;
};

inline Started start(const std::string& exe, const std::vector<std::string>& args, const std::string& root,
                     const std::string& script, std::map<std::string, std::string> env = {},
                     std::uint64_t address_space = 0) {
    const std::string script_path = root + "/script.txt", log = root + "/log.txt", err = root + "/err.txt";
    std::ofstream(script_path) << script;
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e; ++e) {
        std::string kv = *e;
        auto eq = kv.find('=');
        if (eq != std::string::npos) vars[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    for (const char* v : {"SteamDeck", "GAMESCOPE_WAYLAND_DISPLAY", "SteamGamepadUI", "APPIMAGE", "USERPROFILE"})
        vars.erase(v);
    vars["HOME"] = root + "/home";
    vars["XDG_DATA_HOME"] = root + "/data";
    vars["SDL_VIDEODRIVER"] = "dummy";
    vars["SDL_AUDIODRIVER"] = "dummy";
    vars["LV_AUTOTEST"] = script_path;
    vars["LV_AUTOTEST_LOG"] = log;
    for (auto& [k, v] : env) {
        if (v.empty())
            vars.erase(k);
        else
            vars[k] = v;
    }
    std::vector<std::string> kv;
    for (auto& [k, v] : vars) kv.push_back(k + "=" + v);
    std::vector<char*> envp, argv;
    for (auto& s : kv) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> a{exe};
    a.insert(a.end(), args.begin(), args.end());
    for (auto& s : a) argv.push_back(s.data());
    argv.push_back(nullptr);
    std::ofstream(err).close();

    const pid_t pid = fork();
    if (pid == 0) {
        if (!freopen(err.c_str(), "w", stderr)) _exit(127);
        if (!freopen((root + "/stdout.txt").c_str(), "w", stdout)) _exit(127);
        if (address_space) {
            const rlimit lim{address_space, address_space};
            if (setrlimit(RLIMIT_AS, &lim) != 0) _exit(127);
        }
        execve(exe.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    return Started{pid, log, err};
}

// Waits for the program to end, killing it after `limit_s` seconds.
inline Result finish(const Started& started, int limit_s = 120) {
    const pid_t pid = started.pid;
    Result r;
    int status = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(limit_s);
    for (;;) {
        const pid_t w = waitpid(pid, &status, WNOHANG);
        if (w == pid) {
            r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        if (std::chrono::steady_clock::now() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    r.log = slurp(started.log);
    r.err = slurp(started.err);
    return r;
}

inline Result run(const std::string& exe, const std::vector<std::string>& args, const std::string& root,
                  const std::string& script, std::map<std::string, std::string> env = {}, int limit_s = 120,
                  std::uint64_t address_space = 0) {
    return finish(start(exe, args, root, script, std::move(env), address_space), limit_s);
}

// An in-process Frontend::run ends after `seconds` as on a signal: SDL_QUIT.
inline void quit_after(double seconds) {
    SDL_AddTimer(
        Uint32(seconds * 1000),
        [](Uint32, void*) -> Uint32 {
            SDL_Event e{};
            e.type = SDL_QUIT;
            SDL_PushEvent(&e);
            return 0;
        },
        nullptr);
}

// VmRSS of /proc/self/status, in KiB; -1 when it cannot be read.
inline long resident_kib() {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// The "[autotest] n=..." lines of a log.
inline std::vector<std::string> state_lines(const std::string& log) {
    std::vector<std::string> out;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("[autotest] n=", 0) == 0) out.push_back(line);
    return out;
}

}  // namespace app_run
