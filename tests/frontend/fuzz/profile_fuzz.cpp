// Fuzz target for an edition's profile.json: the input is the file in the
// edition's data folder, merged over the built-in profile as the edition
// starts. Everything that reads the profile then runs on it: the feature
// switches and every setting as the edition starts, the control presets
// (each one applied), the gadgets and the folders searched for the ROM set.
#include <cstdlib>

#include "frontend/frontend.h"
#include "program/editions.h"
#include "tests/common/fuzz_env.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_env::home("profile");
    const lv::FrontendOptions options = zephra_options();
    fuzz_env::write_seeds({
        {"original", options.editions[0].profile},
        {"extra", options.editions[1].profile},
        {"patch", R"({"features": {"rewind": false, "gadgets": "yes"}, "control_presets": {"pad": {"p1.up": )"
                  R"([{"kind": 2, "code": 11}], "coin": "F1"}, "empty": {}}, "content": {"search_paths": )"
                  R"(["~/roms", 3, "/nowhere"]}, "gadgets": [{"id": "fps", "on": true}], "gameplay_note": "x"})"},
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string dir = fuzz_env::fresh("run");
    lv::Frontend fe;
    const lv::FrontendOptions options = zephra_options();
    fe.editions = options.editions;
    fe.multi_edition = true;
    fe.data_dir = dir;
    lv::make_directories(dir + "/" + fe.editions[0].id);
    fuzz_env::write(dir + "/" + fe.editions[0].id + "/profile.json", data, size);
    fe.settings.load(dir + "/settings.json");
    fe.activate_edition(0);

    const nlohmann::json& profile = fe.settings.profile;
    if (!profile.is_object()) std::abort();
    for (const std::string& name : lv::preset_names(profile)) fe.input.apply_preset_keeping_hotkeys(profile, name);
    fe.content_search_dirs(fe.requirements, profile, "", "");
    fe.gadgets.reset(fe.game_features, profile);
    fe.save_settings();
    return 0;
}
