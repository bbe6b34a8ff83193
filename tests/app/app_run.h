// Runs a program of the build as a separate process on its own temporary
// HOME and data folder, under SDL's dummy drivers unless told otherwise,
// and gives back its exit code and what it wrote; and the two things the
// in-process measuring tools need: an end after some seconds, and the
// process's resident memory.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/process.h"
#include "host/spawn.h"
#include "host/testing.h"
#include "tests/common/user_folders.h"

namespace app_run {

struct Result {
    int exit_code = -1;  // -1: killed after the time limit; 128 + n: ended by POSIX signal n
    std::string log;     // LV_AUTOTEST_LOG (standard output)
    std::string err;     // standard error
};

inline std::string slurp(const std::string& path) {
    std::ifstream f(std::filesystem::path(std::u8string(path.begin(), path.end())), std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// A program started by `start`, to be waited for with `finish`.
struct Started {
    zkhost::Child child;
    std::string log, err;
};

// env: variables set (an empty value unsets); HOME and XDG_DATA_HOME come
// from `root` (on Windows USERPROFILE and APPDATA too, so %APPDATA% is
// root/data), and the desktop-session probes are always unset. A non-zero
// address_space caps the program's address space (bytes), as a user's
// `ulimit -v` would, where the system lets a child inherit such a cap.
inline Started start(const std::string& exe, const std::vector<std::string>& args, const std::string& root,
                     const std::string& script, std::map<std::string, std::string> env = {},
                     std::uint64_t address_space = 0) {
    const std::string script_path = root + "/script.txt", log = root + "/log.txt", err = root + "/err.txt";
    std::ofstream(std::filesystem::path(std::u8string(script_path.begin(), script_path.end()))) << script;
    const user_folders::Variables folders = user_folders::variables(root);
    std::map<std::string, std::string> vars{folders.set.begin(), folders.set.end()};
    vars.insert({{"SDL_VIDEODRIVER", "dummy"},
                 {"SDL_AUDIODRIVER", "dummy"},
                 {"LV_AUTOTEST", script_path},
                 {"LV_AUTOTEST_LOG", log}});
    for (auto& [k, v] : env) vars[k] = v;
    // Where HOME is moved and APPDATA is not, APPDATA follows it as %APPDATA% would.
    if (zkhost::test::windows() && env.count("HOME") && !env.count("APPDATA")) {
        vars["USERPROFILE"] = vars["HOME"];
        vars["APPDATA"] = vars.count("XDG_DATA_HOME") ? vars["XDG_DATA_HOME"] : vars["HOME"];
    }
    zkhost::SpawnOptions options;
    options.unset = folders.unset;
    for (auto& [k, v] : vars) {
        if (v.empty())
            options.unset.push_back(k);
        else
            options.env.emplace_back(k, v);
    }
    options.stdout_path = root + "/stdout.txt";
    options.stderr_path = err;
    std::vector<std::string> argv{exe};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string why;
    const bool capped = address_space && zkhost::test::limit_children_address_space(address_space, why);
    Started started{zkhost::spawn(argv, options), log, err};
    if (capped) zkhost::test::unlimit_children_address_space();
    return started;
}

// Waits for the program to end, killing it after `limit_s` seconds.
inline Result finish(Started& started, int limit_s = 120) {
    Result r;
    int status = 0;
    if (started.child.wait_for(limit_s * 1000, status)) {
        r.exit_code = status >= 0 ? status : 128 + (-1 - status);
    } else {
        started.child.kill();
        started.child.wait();
    }
    r.log = slurp(started.log);
    r.err = slurp(started.err);
    return r;
}

inline Result run(const std::string& exe, const std::vector<std::string>& args, const std::string& root,
                  const std::string& script, std::map<std::string, std::string> env = {}, int limit_s = 120,
                  std::uint64_t address_space = 0) {
    Started started = start(exe, args, root, script, std::move(env), address_space);
    return finish(started, limit_s);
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

// The process's resident memory, in KiB; -1 when it cannot be read.
inline long resident_kib() { return zkhost::test::resident_kib(); }

// The "[autotest] n=..." lines of a log.
inline std::vector<std::string> state_lines(const std::string& log) {
    std::vector<std::string> out;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("[autotest] n=", 0) == 0) out.push_back(line);
    return out;
}

}  // namespace app_run
