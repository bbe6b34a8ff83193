// A filesystem path from a UTF-8 string: the tests keep their paths as UTF-8,
// and on Windows a std::string goes through the ANSI code page instead.
#pragma once

#include <filesystem>
#include <string>

inline std::filesystem::path utf8_path(const std::string& s) { return std::u8string(s.begin(), s.end()); }
