// What the process part says alike on every system, on the sides' calls.
#include "host/process.h"

namespace zkhost {

std::string env_or(const std::string& name, const std::string& fallback) {
    std::string v;
    return get_env(name, v) ? v : fallback;
}

}  // namespace zkhost
