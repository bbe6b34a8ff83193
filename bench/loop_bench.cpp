// How busy the real program keeps the machine: runs zephra on a generated ROM
// set under Xvfb with SDL's software renderer, in the idle main menu and in
// play, and prints per state the CPU share of one core (the process's own CPU
// time over wall time, from /proc), main-loop passes a second, frames a
// second, and the spread of the frame-to-frame intervals.
//   loop_bench [--seconds S] [--runs N] [--exe PATH] [menu] [play]
// Starts its own Xvfb through xvfb-run when DISPLAY is not set.
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/game/machine_set.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr double settle_s = 1.0;  // after the state line: the page's slide-in, the game's first frames

std::uint64_t now_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::uint64_t(ts.tv_sec) * 1000000000u + std::uint64_t(ts.tv_nsec);
}

// User and system time of every thread of the process, in clock ticks.
long long cpu_ticks(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const auto close = s.rfind(')');  // the command name may hold blanks
    if (close == std::string::npos) return -1;
    std::istringstream in(s.substr(close + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && in >> field; ++i) {
        if (i == 14) utime = std::stoll(field);
        if (i == 15) stime = std::stoll(field);
    }
    return utime + stime;
}

struct Spread {
    std::size_t count = 0;
    double mean_ms = 0, sd_ms = 0, max_ms = 0;
};

Spread intervals(const std::vector<std::uint64_t>& t) {
    Spread s;
    if (t.size() < 2) return s;
    std::vector<double> d;
    for (std::size_t i = 1; i < t.size(); ++i) d.push_back(double(t[i] - t[i - 1]) / 1e6);
    s.count = d.size();
    for (double v : d) s.mean_ms += v;
    s.mean_ms /= double(d.size());
    for (double v : d) s.sd_ms += (v - s.mean_ms) * (v - s.mean_ms);
    s.sd_ms = std::sqrt(s.sd_ms / double(d.size()));
    s.max_ms = *std::max_element(d.begin(), d.end());
    return s;
}

struct Figures {
    bool ok = false;
    std::string why;
    double cpu_percent = 0, passes_per_s = 0, frames_per_s = 0;
    Spread frames;  // start of each pass that presented
};

Figures measure(const std::string& exe, const std::string& probe, const std::string& state, double seconds) {
    Figures out;
    char tmpl[] = "/tmp/zk-loop-bench-XXXXXX";
    if (!mkdtemp(tmpl)) {
        out.why = "no temporary folder";
        return out;
    }
    const std::string root = tmpl;
    machine_set::write_set(root + "/home/roms", 0);
    const std::string script = root + "/script.txt", log = root + "/log.txt", probe_out = root + "/probe.txt";
    // The first row of the main menu starts the game; the state line proves the mode.
    std::ofstream(script) << (state == "play" ? "10 key Return 3\n30 state\n" : "10 state\n");

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string kv = *e;
        const std::string key = kv.substr(0, kv.find('='));
        static const char* dropped[] = {"HOME",      "XDG_DATA_HOME",  "SDL_VIDEODRIVER",           "SDL_AUDIODRIVER",
                                        "SteamDeck", "SteamGamepadUI", "GAMESCOPE_WAYLAND_DISPLAY", "APPIMAGE",
                                        "LD_PRELOAD"};
        if (std::none_of(std::begin(dropped), std::end(dropped), [&](const char* d) { return key == d; }))
            env.push_back(kv);
    }
    for (const std::string& kv :
         {"HOME=" + root + "/home", "XDG_DATA_HOME=" + root + "/data", std::string("SDL_VIDEODRIVER=x11"),
          std::string("SDL_AUDIODRIVER=dummy"), std::string("SDL_RENDER_DRIVER=software"), "LV_AUTOTEST=" + script,
          "LV_AUTOTEST_LOG=" + log, "LD_PRELOAD=" + probe, "ZK_LOOP_PROBE=" + probe_out})
        env.push_back(kv);
    std::vector<char*> envp;
    for (std::string& kv : env) envp.push_back(kv.data());
    envp.push_back(nullptr);
    std::string exe_copy = exe;
    char* argv[] = {exe_copy.data(), nullptr};

    const pid_t pid = fork();
    if (pid == 0) {
        if (!freopen((root + "/stderr.txt").c_str(), "w", stderr)) _exit(127);
        execve(exe.c_str(), argv, envp.data());
        _exit(127);
    }
    // Measuring starts once the program reports the state (start-up takes a while on a busy machine).
    const std::string mode = state == "play" ? "mode=2 " : "mode=1 ";
    auto log_text = [&log] {
        std::ifstream f(log);
        return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    };
    for (int i = 0; i < 600 && log_text().find("[autotest] n=") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::duration<double>(settle_s));
    const std::uint64_t t0 = now_ns();
    const long long c0 = cpu_ticks(pid);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const long long c1 = cpu_ticks(pid);
    const std::uint64_t t1 = now_ns();
    kill(pid, SIGTERM);  // SDL turns it into a quit request
    int status = 0;
    for (int i = 0; i < 200 && waitpid(pid, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }

    std::vector<std::uint64_t> passes, presents, frame_starts;
    std::ifstream in(probe_out);
    for (std::string kind; in >> kind;) {
        unsigned long long t = 0;
        in >> t;
        if (t < t0 || t > t1) continue;
        (kind == "pass" ? passes : presents).push_back(t);
    }
    // A frame starts with the pass that presents it: the last drained poll before the present.
    for (std::uint64_t p : presents) {
        auto it = std::upper_bound(passes.begin(), passes.end(), p);
        if (it != passes.begin()) frame_starts.push_back(*(it - 1));
    }
    const std::string shown = log_text();
    if (c0 < 0 || c1 < 0) {
        out.why = "the program did not run";
    } else if (shown.find(mode) == std::string::npos || shown.find("loaded=1") == std::string::npos) {
        out.why = "the program was not in the " + state + " state: " + shown;
    } else if (presents.empty()) {
        out.why = "no frame was presented (not built with the probe?)";
    } else {
        const double wall = double(t1 - t0) / 1e9;
        out.ok = true;
        out.cpu_percent = 100.0 * double(c1 - c0) / double(sysconf(_SC_CLK_TCK)) / wall;
        out.passes_per_s = double(passes.size()) / wall;
        out.frames_per_s = double(presents.size()) / wall;
        out.frames = intervals(frame_starts);
    }
    std::error_code ec;
    fs::remove_all(root, ec);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (!getenv("DISPLAY")) {
        std::vector<char*> args{const_cast<char*>("xvfb-run"), const_cast<char*>("-a"), const_cast<char*>("-s"),
                                const_cast<char*>("-screen 0 1280x800x24")};
        std::string self = fs::read_symlink("/proc/self/exe").string();
        args.push_back(self.data());
        for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
        args.push_back(nullptr);
        execvp("xvfb-run", args.data());
        std::perror("xvfb-run");
        return 2;
    }
    double seconds = 5;
    int runs = 1;
    std::string exe = ZEPHRA_EXE;
    std::vector<std::string> states;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--seconds" && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else if (a == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--exe" && i + 1 < argc) {
            exe = argv[++i];
        } else if (a == "menu" || a == "play") {
            states.push_back(a);
        } else {
            std::fprintf(stderr, "usage: %s [--seconds S] [--runs N] [--exe PATH] [menu] [play]\n", argv[0]);
            return 2;
        }
    }
    if (states.empty()) states = {"menu", "play"};
    std::printf("%s, %.1f s a run, software renderer under Xvfb\n", exe.c_str(), seconds);
    int failed = 0;
    for (const std::string& state : states)
        for (int r = 0; r < runs; ++r) {
            const Figures f = measure(exe, LOOP_PROBE_LIB, state, seconds);
            if (!f.ok) {
                std::printf("%-4s  failed: %s\n", state.c_str(), f.why.c_str());
                ++failed;
                continue;
            }
            std::printf(
                "%-4s  cpu %5.1f %% of one core  %6.1f passes/s  %5.2f frames/s  frame interval mean %.2f ms, "
                "sd %.3f ms, max %.2f ms\n",
                state.c_str(), f.cpu_percent, f.passes_per_s, f.frames_per_s, f.frames.mean_ms, f.frames.sd_ms,
                f.frames.max_ms);
            std::fflush(stdout);
        }
    return failed ? 1 : 0;
}
