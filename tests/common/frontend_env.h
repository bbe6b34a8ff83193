// Every frontend test process runs on a temporary HOME and data folder, with
// the desktop-session probes unset, so no test touches a real user's files.
#pragma once

#include <string>

namespace frontend_env {

// The temporary home folder of this process (created on first use).
const std::string& home();

// A fresh empty folder below home(), named after the running test.
std::string scratch(const std::string& tag = "");

}  // namespace frontend_env
