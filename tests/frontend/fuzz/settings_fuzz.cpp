// Fuzz target for settings.json: the input is the file the program finds at
// start and, after its first NUL byte, the file another instance left before
// this one saves. The file is loaded, every key read into a frontend as an
// edition starts, a few values changed and set, and the save merges them
// over the file as it stands. A save that succeeds must read back as the
// settings this instance holds; one that fails must say why.
#include <cstdlib>

#include "frontend/frontend.h"
#include "program/editions.h"
#include "tests/common/fuzz_env.h"

namespace {

std::string defaults_text() {
    lv::Frontend fe;
    fe.settings.path = fuzz_env::fresh("seed") + "/settings.json";
    const lv::FrontendOptions options = zephra_options();
    fe.editions = options.editions;
    fe.multi_edition = true;
    fe.data_dir = fuzz_env::fresh("seed");
    fe.activate_edition(0);
    return lv::settings_text(fe.held_settings());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_env::home("settings");
    const std::string all = defaults_text();
    fuzz_env::write_seeds({
        {"defaults", all},
        {"other_instance", all + std::string(1, '\0') +
                               R"({"audio": {"volume": 12}, "display": {"filter": "sharp", "zoom": 3.5}, )"
                               R"("editions": {"zephra_kalvex_original": {"content_path": "/roms/x.zip"}}, )"
                               R"("unknown": [1, "\u00e9", {"deep": null}]})"},
        {"damaged_then_valid", std::string(R"({"display": {"crt": tr)") + '\0' + all},
        {"legacy", R"({"display": {"aspect": "4:3", "filter": "bogus", "scanlines": 1e400}, "theme": 7, )"
                   R"("input": {"bindings": "none"}, "gadgets": [1, 2], "ui": {"accent": "#12345"}})"},
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz_env::Halves in = fuzz_env::split(data, size);
    const std::string dir = fuzz_env::fresh("run");
    const std::string path = dir + "/settings.json";
    fuzz_env::write(path, in.first);

    lv::Frontend fe;
    const lv::FrontendOptions options = zephra_options();
    fe.editions = options.editions;
    fe.multi_edition = true;
    fe.data_dir = dir;
    fe.settings.load(path);
    fe.settings.hold(fe.held_settings());
    // Reads every key into the frontend, and records the edition as a change saved at once.
    fe.activate_edition(0);

    if (in.has_second) fuzz_env::write(path, in.second);
    fe.display.filter = fe.display.filter == "linear" ? "sharp" : "linear";
    fe.audio.volume = fe.audio.volume == 40 ? 41 : 40;
    fe.settings.set("ui.theme_seen", true);
    fe.settings.remove("display.zoom");
    fe.save_settings();
    if (fe.settings.dirty()) {
        if (fe.settings.save_error.empty()) std::abort();
        return 0;
    }
    lv::Settings again;
    again.load(path);
    // Compared as text: a number the file cannot hold (1e400) is written as null.
    if (!again.load_problem.empty() || lv::settings_text(again.user) != lv::settings_text(fe.settings.user))
        std::abort();
    return 0;
}
