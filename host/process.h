// The host's environment and processes: variables as UTF-8 on every system,
// this process's id, file and command line, and whether another process
// runs. What only tests need (setters, children) is in host/spawn.h.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace zkhost {

// Environment, as UTF-8 on every system (on Windows through the wide-character calls).
bool get_env(const std::string& name, std::string& value);  // false when not set
std::string env_or(const std::string& name, const std::string& fallback = {});

long process_id();
// False only when the system says no process of that id runs.
bool process_alive(long pid);
// The running program's own file, absolute, UTF-8.
std::string executable_path();
// The command line as UTF-8: argv as given on POSIX; on Windows read again
// from the wide command line, as the C runtime's argv is in the ANSI code
// page (a program whose main comes through SDL's shim already has UTF-8).
std::vector<std::string> arguments(int argc, char** argv);

}  // namespace zkhost
