// Runs a tool of the build (the translator, the assembler) as a child
// process with its output in files, without a shell, so the same call works
// on POSIX and on Windows.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "host/process.h"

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

}  // namespace run_tool
