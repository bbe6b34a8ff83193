// Sets or unsets environment variables for one test and puts the old values
// back afterwards.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "host/process.h"
#include "host/spawn.h"

// Each name's value is noted before its first change and restored by the destructor. Copying is
// deleted because two guards would both restore the same variables.
class EnvGuard {
public:
    EnvGuard() = default;
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;
    ~EnvGuard() {
        for (auto& [name, old] : saved_) {
            if (old)
                zkhost::set_env(name, *old);
            else
                zkhost::unset_env(name);
        }
    }
    void set(const std::string& name, const char* value) {
        remember(name);
        if (value)
            zkhost::set_env(name, value);
        else
            zkhost::unset_env(name);
    }
    void set(const std::string& name, const std::string& value) { set(name, value.c_str()); }

private:
    void remember(const std::string& name) {
        // Only the first call per name records: after set twice, the value from before the first
        // still comes back. nullopt means the variable was unset, which differs from empty.
        if (saved_.count(name)) return;
        std::string v;
        saved_[name] = zkhost::get_env(name, v) ? std::optional<std::string>(v) : std::nullopt;
    }
    std::map<std::string, std::optional<std::string>> saved_;
};
