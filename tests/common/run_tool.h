// Runs a tool of the build (the translator, the assembler) as a child
// process with its output in files, without a shell, so the same call works
// on POSIX and on Windows.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/process.h"
#include "host/spawn.h"

namespace run_tool {

// The blank-separated words of `text` (no quoting: the tests' paths have no blanks).
inline std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// The tool's exit code; -1 with `why` when it could not be started. An
// empty `err` sends standard error where standard output goes.
inline int run(const std::vector<std::string>& argv, const std::string& out, const std::string& err = "",
               std::string* why = nullptr) {
    zkhost::SpawnOptions options;
    options.stdout_path = out;
    options.stderr_path = err.empty() ? out : err;
    zkhost::Child child = zkhost::spawn(argv, options, why);
    return child.valid() ? child.wait() : -1;
}

// What a tool wrote to `path`, its line ends as "\n": a Windows tool's text
// streams write "\r\n".
inline std::string output(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text;
    for (char c; in.get(c);) {
        if (c == '\n' && !text.empty() && text.back() == '\r') text.pop_back();
        text += c;
    }
    return text;
}

}  // namespace run_tool
