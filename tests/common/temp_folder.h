// A fresh folder in the system's temporary folder for one test or tool,
// removed with everything in it when the value goes.
#pragma once

#include <filesystem>
#include <string>

#include "host/testing.h"

class TempFolder {
public:
    explicit TempFolder(const std::string& prefix = "zk-test-") : path_(zkhost::test::make_temp_folder(prefix)) {}
    ~TempFolder() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(fs_path(path_), ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder, UTF-8; "" when none could be made.
    const std::string& path() const { return path_; }
    bool ok() const { return !path_.empty(); }

    // A filesystem path from a UTF-8 string (a std::string goes through the
    // ANSI code page on Windows).
    static std::filesystem::path fs_path(const std::string& s) { return std::u8string(s.begin(), s.end()); }

private:
    std::string path_;
};
