// How busy the real program keeps the machine: runs zephra on a generated ROM
// set under Xvfb with SDL's software renderer, in the idle main menu and in
// play, and prints per state the CPU share of one core (the process's own CPU
// time over wall time, from /proc), main-loop passes a second, frames a
// second, and the spread of the frame-to-frame intervals.
//   loop_bench [--seconds S] [--runs N] [--exe PATH] [menu] [play]
// Starts its own Xvfb through xvfb-run when DISPLAY is not set.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/process.h"
#include "host/spawn.h"
#include "host/testing.h"
#include "tests/common/user_folders.h"
#include "tests/game/machine_set.h"

namespace {

constexpr double settle_s = 1.0;  // after the state line: the page's slide-in, the game's first frames

// The monotonic clock the probe reads too.
std::uint64_t now_ns() {
    return std::uint64_t(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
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
    const std::string root = zkhost::test::make_temp_folder("zk-loop-bench-");
    if (root.empty()) {
        out.why = "no temporary folder";
        return out;
    }
    machine_set::write_set(root + "/home/roms", 0);
    const std::string script = root + "/script.txt", log = root + "/log.txt", probe_out = root + "/probe.txt";
    // The first row of the main menu starts the game; the state line proves the mode.
    std::ofstream(script) << (state == "play" ? "10 key Return 3\n30 state\n" : "10 state\n");

    zkhost::SpawnOptions options;
    const user_folders::Variables folders = user_folders::variables(root);
    options.unset = folders.unset;
    options.env = folders.set;
    options.env.insert(options.env.end(), {{"SDL_VIDEODRIVER", "x11"},
                                           {"SDL_RENDER_DRIVER", "software"},
                                           {"SDL_AUDIODRIVER", "dummy"},
                                           {"LV_AUTOTEST", script},
                                           {"LV_AUTOTEST_LOG", log},
                                           {"LD_PRELOAD", probe},
                                           {"ZK_LOOP_PROBE", probe_out}});
    options.stderr_path = root + "/stderr.txt";
    zkhost::Child child = zkhost::spawn({exe}, options, &out.why);
    if (!child.valid()) return out;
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
    const double c0 = zkhost::test::cpu_seconds(child.pid());
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double c1 = zkhost::test::cpu_seconds(child.pid());
    const std::uint64_t t1 = now_ns();
    child.interrupt();  // SDL turns SIGTERM into a quit request
    int status = 0;
    if (!child.wait_for(10000, status)) {
        child.kill();
        child.wait();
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
        out.cpu_percent = 100.0 * (c1 - c0) / wall;
        out.passes_per_s = double(passes.size()) / wall;
        out.frames_per_s = double(presents.size()) / wall;
        out.frames = intervals(frame_starts);
    }
    std::string why;
    zkhost::test::remove_tree(root, why);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (std::string display; !zkhost::get_env("DISPLAY", display)) {
        std::vector<std::string> args{"/usr/bin/xvfb-run", "-a", "-s", "-screen 0 1280x800x24",
                                      zkhost::executable_path()};
        for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
        std::string why;
        zkhost::Child run = zkhost::spawn(args, {}, &why);
        if (!run.valid()) {
            std::fprintf(stderr, "xvfb-run: %s\n", why.c_str());
            return 2;
        }
        return run.wait();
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
