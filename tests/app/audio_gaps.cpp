// Measures gaps in the sound as the device played it: the program runs
// in-process on a game that sounds one steady tone, under SDL's "disk" audio
// driver, which writes what the device plays to a file at the device's pace;
// play starts, fast-forward is held twice, and the runs of silence inside the
// tone are counted.
//   audio_gaps LATENCY SECONDS   (LATENCY 0 low, 1 normal, 2 safe)
// The tone's rate (32000 Hz) gives device periods of whole milliseconds, as the
// disk driver sleeps in whole milliseconds.
#include <SDL.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "frontend/frontend.h"
#include "host/process.h"
#include "host/spawn.h"
#include "host/testing.h"
#include "tests/app/app_run.h"
#include "tests/common/fake_adapter.h"

namespace {

constexpr int tone_rate = 32000;
constexpr double frame_rate = BOARD_FRAME_RATE;

// The fake game, sounding a square wave that never reads 0.
class ToneAdapter : public fake::Adapter {
public:
    using fake::Adapter::Adapter;
    void run_frame(const std::vector<std::uint8_t>& pressed) override {
        fake::Adapter::run_frame(pressed);
        owed += tone_rate / frame_rate;
    }
    std::size_t read_audio(std::int16_t* out, std::size_t max_frames) override {
        std::size_t n = std::min<std::size_t>(std::size_t(owed), max_frames);
        owed -= double(n);
        for (std::size_t i = 0; i < n; ++i, ++phase) out[2 * i] = out[2 * i + 1] = (phase / 40) % 2 ? 6000 : -6000;
        return n;
    }

private:
    double owed = 0;
    std::uint64_t phase = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s LATENCY SECONDS\n", argv[0]);
        return 2;
    }
    const int latency = std::atoi(argv[1]);
    const double seconds = std::atof(argv[2]);
    const std::string root = zkhost::test::make_temp_folder("zk-gaps-");
    if (root.empty()) return 2;
    const std::string raw = root + "/played.raw";
    if (!user_folders::install(root)) return 2;
    zkhost::set_env("SDL_VIDEODRIVER", "dummy");
    zkhost::set_env("SDL_AUDIODRIVER", "disk");
    zkhost::set_env("SDL_DISKAUDIOFILE", raw);
    std::filesystem::create_directories(root + "/home/Downloads");
    std::ofstream(root + "/home/Downloads/fake.zip") << "set";
    std::filesystem::create_directories(root + "/data/Lumivane/tone_game");
    std::ofstream(root + "/data/Lumivane/tone_game/settings.json") << "{\"audio\": {\"latency\": " << latency << "}}";
    // Play from pass 2; fast-forward held over passes 400-520 and 900-990.
    const std::string script = root + "/script.txt";
    std::ofstream(script) << "2 key Return 2\n400 key Tab 120\n900 key Tab 90\n";
    zkhost::set_env("LV_AUTOTEST", script);

    lv::Frontend fe;
    fake::Config cfg = fake::edition(0);
    cfg.info.sample_rate = tone_rate;
    cfg.info.frame_rate = frame_rate;
    lv::Edition e;
    e.id = "original";
    e.short_name = "Original";
    e.title = cfg.info.title;
    e.profile = "{}";
    e.factory = [cfg] { return std::make_unique<ToneAdapter>(cfg); };
    fe.editions = {e};
    fe.game_id = "tone_game";
    fe.title = "Tone";
    char* args[] = {argv[0], nullptr};
    if (fe.init(1, args) != 0) return 1;
    app_run::quit_after(seconds);
    fe.run();
    const int played_latency = fe.audio.latency;
    fe.shutdown();

    std::ifstream f(raw, std::ios::binary);
    std::vector<std::int16_t> s;
    for (std::int16_t v[2]; f.read(reinterpret_cast<char*>(v), sizeof v);) s.push_back(v[0]);
    std::size_t first = 0, last = s.size();
    while (first < s.size() && s[first] == 0) ++first;
    while (last > first && s[last - 1] == 0) --last;
    // Runs of silence inside the tone; the fast-forward stretches are silent by design
    // and are told apart by length (each over a second).
    int gaps = 0, ff = 0;
    std::size_t longest = 0;
    std::string at;
    for (std::size_t i = first; i < last;) {
        if (s[i] != 0) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < last && s[j] == 0) ++j;
        const std::size_t run = j - i;
        if (run > std::size_t(tone_rate)) {
            ++ff;
        } else {
            ++gaps;
            longest = std::max(longest, run);
            char where[64];
            std::snprintf(where, sizeof where, " %.0f ms: %.1f ms", 1000.0 * double(i - first) / tone_rate,
                          1000.0 * double(run) / tone_rate);
            if (gaps <= 8) at += where;
        }
        i = j;
    }
    std::printf("latency %d (set %d): %.1f s of tone, %d gaps (longest %.1f ms), %d fast-forward silences;%s\n",
                latency, played_latency, double(last - first) / tone_rate, gaps, 1000.0 * double(longest) / tone_rate,
                ff, at.c_str());
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return 0;
}
