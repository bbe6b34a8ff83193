// Sets or unsets environment variables for one test and puts the old values
// back afterwards.
#pragma once

#include <stdlib.h>

#include <map>
#include <optional>
#include <string>

// Each name's first set records what the variable held, later ones leave that record alone, and
// the destructor writes the records back, so a guard's scope is the span of its changes.
class EnvGuard {
public:
    ~EnvGuard() {
        for (auto& [name, old] : saved_) {
            if (old)
                setenv(name.c_str(), old->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    void set(const std::string& name, const char* value) {
        remember(name);
        if (value)
            setenv(name.c_str(), value, 1);
        else
            unsetenv(name.c_str());
    }

private:
    void remember(const std::string& name) {
        // A second record would store the test's own value as the old one.
        if (saved_.count(name)) return;
        const char* v = getenv(name.c_str());
        saved_[name] = v ? std::optional<std::string>(v) : std::nullopt;
    }
    std::map<std::string, std::optional<std::string>> saved_;
};
