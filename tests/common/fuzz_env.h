// What the fuzz targets of user files share: one temporary folder per
// process that HOME and XDG_DATA_HOME point into and that goes at exit,
// whole-file writes, the seeds a target writes into ZK_FUZZ_SEED, and an
// input cut in two at its first NUL byte (which no JSON text holds).
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "host/process.h"
#include "host/spawn.h"
#include "host/testing.h"
#include "tests/common/user_folders.h"

namespace fuzz_env {

namespace detail {
inline std::string& root() {
    static std::string dir;
    return dir;
}
inline void remove_root() {
    std::error_code ec;
    if (!root().empty()) std::filesystem::remove_all(root(), ec);
}
}  // namespace detail

// The process's folder, made on first use; HOME and XDG_DATA_HOME lie inside it.
inline const std::string& home(const std::string& name) {
    std::string& dir = detail::root();
    if (dir.empty()) {
        dir = zkhost::test::make_temp_folder("zk-fuzz-" + name + "-");
        if (dir.empty()) std::abort();
        if (!user_folders::install(dir)) std::abort();
        std::atexit(detail::remove_root);
    }
    return dir;
}

// A fresh empty folder below home().
inline std::string fresh(const std::string& sub) {
    const std::string d = detail::root() + "/" + sub;
    std::error_code ec;
    std::filesystem::remove_all(d, ec);
    std::filesystem::create_directories(d);
    return d;
}

inline void write(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    if (std::fclose(f) != 0) std::abort();
}
inline void write(const std::string& path, const std::string& text) {
    write(path, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

inline std::vector<std::uint8_t> read(const std::string& path) {
    std::vector<std::uint8_t> out;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        std::uint8_t buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.insert(out.end(), buf, buf + n);
        std::fclose(f);
    }
    return out;
}

// ZK_FUZZ_SEED=<folder> asks for seeds: each (name, bytes) is written there.
inline void write_seeds(const std::vector<std::pair<std::string, std::string>>& seeds) {
    std::string folder;
    if (!zkhost::get_env("ZK_FUZZ_SEED", folder)) return;
    for (const auto& [name, bytes] : seeds) write(folder + "/" + name, bytes);
}

// The bytes before the first NUL, and those after it (absent: none given).
struct Halves {
    std::string first, second;
    bool has_second = false;
};
inline Halves split(const std::uint8_t* data, std::size_t size) {
    Halves h;
    const std::string all(reinterpret_cast<const char*>(data), size);
    const std::size_t nul = all.find('\0');
    h.first = all.substr(0, nul);
    if (nul != std::string::npos) {
        h.second = all.substr(nul + 1);
        h.has_second = true;
    }
    return h;
}

}  // namespace fuzz_env
