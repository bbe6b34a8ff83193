// Measures the program in-process on a generated ROM set: the share of one
// core the process uses and the game frames per second of wall clock; with
// "rewind", play with rewinding switched on, and the resident memory at the
// end beside the rewind ring's own count; with EVERY, those two also every
// EVERY seconds of the run, to follow memory over a long one; ZK_REWIND_MIB
// sets the ring's budget, so that a small ring shows in minutes what the full
// one does after its first twenty.
//   [ZK_THEME=id] [ZK_REWIND_MIB=n] app_measure play|pause|menu|nocontent|rewind SECONDS [EVERY]
// Runs under SDL's dummy drivers unless SDL_VIDEODRIVER is set; ZK_THEME picks
// the interface theme, so each backdrop's cost can be read.
#include <SDL.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "frontend/frontend.h"
#include "tests/app/app_run.h"
#include "tests/game/machine_set.h"

extern const unsigned char zephra_profile_original_bin[];

namespace {

double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s play|pause|menu|nocontent|rewind SECONDS [EVERY]\n", argv[0]);
        return 2;
    }
    const std::string what = argv[1];
    const double seconds = std::atof(argv[2]);
    const double every = argc > 3 ? std::atof(argv[3]) : 0;
    char tmpl[] = "/tmp/zk-measure-XXXXXX";
    if (!mkdtemp(tmpl)) return 2;
    const std::string root = tmpl;
    setenv("HOME", (root + "/home").c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    setenv("SDL_VIDEODRIVER", getenv("SDL_VIDEODRIVER") ? getenv("SDL_VIDEODRIVER") : "dummy", 1);
    setenv("SDL_AUDIODRIVER", getenv("SDL_AUDIODRIVER") ? getenv("SDL_AUDIODRIVER") : "dummy", 1);
    for (const char* v : {"SteamDeck", "GAMESCOPE_WAYLAND_DISPLAY", "SteamGamepadUI", "APPIMAGE"}) unsetenv(v);
    if (what != "nocontent") machine_set::write_set(root + "/home/roms", 0);
    const std::string script = root + "/script.txt";
    std::ofstream s(script);
    if (what == "play" || what == "pause" || what == "rewind") s << "2 key Return 2\n";
    if (what == "pause") s << "30 key Escape 2\n";
    s.close();
    setenv("LV_AUTOTEST", script.c_str(), 1);
    const char* theme = getenv("ZK_THEME");
    if (what == "rewind" || theme) {
        const std::string data = root + "/data/Lumivane/zephra_kalvex";
        std::filesystem::create_directories(data);
        nlohmann::json settings = nlohmann::json::object();
        if (what == "rewind") settings["gameplay"]["rewind"] = true;
        if (theme) settings["theme"] = theme;
        std::ofstream(data + "/settings.json") << settings.dump();
    }

    lv::Frontend fe;
    lv::Edition e;
    e.id = "zephra_kalvex_original";
    e.short_name = "Original";
    e.title = "Zephra Kalvex - Original";
    e.profile = reinterpret_cast<const char*>(zephra_profile_original_bin);
    e.factory = [] { return make_zephra_adapter(0); };
    fe.editions = {e};
    fe.game_id = "zephra_kalvex";
    fe.title = "Zephra Kalvex";
    char* args[] = {argv[0], nullptr};
    if (fe.init(1, args) != 0) return 1;
    if (const char* mib = getenv("ZK_REWIND_MIB")) fe.saves.rewind_budget = std::uint64_t(std::atof(mib) * 1048576);
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(fe.renderer, &info);
    app_run::quit_after(seconds);
    const double c0 = cpu_seconds();
    const auto t0 = std::chrono::steady_clock::now();
    if (every > 0) {
        // Pass by pass on this thread, so the figures are read between passes.
        double next = every;
        while (fe.running) {
            fe.run_passes(60);
            const double at = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            if (at < next || !fe.running) continue;
            next += every;
            std::printf("%s: at %.0f s, %llu game frames: resident %.1f MiB, rewind ring %zu snapshots of %.1f MiB\n",
                        what.c_str(), at, static_cast<unsigned long long>(fe.frame_count),
                        double(app_run::resident_kib()) / 1024, fe.saves.ring.size(),
                        double(fe.saves.ring_bytes) / 1048576);
            std::fflush(stdout);
        }
    } else {
        fe.run();
    }
    const int passes = int(lv::autotest_pass());
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = cpu_seconds() - c0;
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(fe.renderer, &ow, &oh);
    std::printf(
        "%s: renderer %s%s at %dx%d, %.1f s wall, %d passes, cpu %.1f %% of one core, %llu game frames, "
        "%.3f frames/s\n",
        what.c_str(), info.name, (info.flags & SDL_RENDERER_PRESENTVSYNC) ? " (vsync)" : "", ow, oh, wall, passes,
        100.0 * cpu / wall, static_cast<unsigned long long>(fe.frame_count), double(fe.frame_count) / wall);
    std::printf("%s: resident %.1f MiB, rewind ring %zu snapshots of %.1f MiB counted (budget %.1f MiB)\n",
                what.c_str(), double(app_run::resident_kib()) / 1024, fe.saves.ring.size(),
                double(fe.saves.ring_bytes) / 1048576, double(fe.saves.rewind_budget) / 1048576);
    fe.shutdown();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return 0;
}
