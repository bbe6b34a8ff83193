// Where a user's files go on each system, pointed into a test's own folder `root`: the home
// folder is root/home and the data folder root/data. Linux finds them by HOME and
// XDG_DATA_HOME; Windows by USERPROFILE and %APPDATA%, with HOME set as well. The
// desktop-session probes, which would move the data folder, are unset; so is USERPROFILE
// on Linux, where the program never reads it.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "host/files.h"
#include "host/spawn.h"
#include "host/testing.h"

namespace user_folders {

struct Variables {
    std::vector<std::pair<std::string, std::string>> set;
    std::vector<std::string> unset;
};

inline std::string home(const std::string& root) { return root + "/home"; }
inline std::string data(const std::string& root) { return root + "/data"; }

inline Variables variables(const std::string& root) {
    Variables v;
    v.set = {{"HOME", home(root)}, {"XDG_DATA_HOME", data(root)}};
    v.unset = {"SteamDeck", "GAMESCOPE_WAYLAND_DISPLAY", "SteamGamepadUI", "APPIMAGE"};
    if (zkhost::test::windows()) {
        v.set.emplace_back("USERPROFILE", home(root));
        v.set.emplace_back("APPDATA", data(root));
    } else {
        v.unset.push_back("USERPROFILE");
    }
    return v;
}

// Makes both folders and points this process's environment at them.
inline bool install(const std::string& root) {
    if (!zkhost::make_folders(home(root)) || !zkhost::make_folders(data(root))) return false;
    const Variables v = variables(root);
    for (const auto& [name, value] : v.set) zkhost::set_env(name, value);
    for (const auto& name : v.unset) zkhost::unset_env(name);
    return true;
}

}  // namespace user_folders
