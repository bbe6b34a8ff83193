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

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "frontend/frontend.h"
#include "host/process.h"
#include "host/spawn.h"
#include "host/testing.h"
#include "tests/app/app_run.h"
#include "tests/game/machine_set.h"

extern const unsigned char zephra_profile_original_bin[];

namespace {

double cpu_seconds() { return zkhost::test::cpu_seconds(zkhost::process_id()); }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s play|pause|menu|nocontent|rewind SECONDS [EVERY]\n", argv[0]);
        return 2;
    }
    const std::string what = argv[1];
    const double seconds = std::atof(argv[2]);
    const double every = argc > 3 ? std::atof(argv[3]) : 0;
    const std::string root = zkhost::test::make_temp_folder("zk-measure-");
    if (root.empty()) return 2;
    if (!user_folders::install(root)) return 2;
    zkhost::set_env("SDL_VIDEODRIVER", zkhost::env_or("SDL_VIDEODRIVER", "dummy"));
    zkhost::set_env("SDL_AUDIODRIVER", zkhost::env_or("SDL_AUDIODRIVER", "dummy"));
    if (what != "nocontent") machine_set::write_set(root + "/home/roms", 0);
    const std::string script = root + "/script.txt";
    std::ofstream s(script);
    if (what == "play" || what == "pause" || what == "rewind") s << "2 key Return 2\n";
    if (what == "pause") s << "30 key Escape 2\n";
    s.close();
    zkhost::set_env("LV_AUTOTEST", script);
    std::string theme;
    const bool themed = zkhost::get_env("ZK_THEME", theme);
    if (what == "rewind" || themed) {
        const std::string data = root + "/data/Lumivane/zephra_kalvex";
        std::filesystem::create_directories(data);
        nlohmann::json settings = nlohmann::json::object();
        if (what == "rewind") settings["gameplay"]["rewind"] = true;
        if (themed) settings["theme"] = theme;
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
    if (std::string mib; zkhost::get_env("ZK_REWIND_MIB", mib))
        fe.saves.rewind_budget = std::uint64_t(std::atof(mib.c_str()) * 1048576);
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
