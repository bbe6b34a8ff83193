// What the tests and benchmarks need of the environment and of processes
// beyond the program's own (zk_host_testing): variables set and removed as
// UTF-8 on every system, and children started with their own environment,
// folder and standard files.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace zkhost {

bool set_env(const std::string& name, const std::string& value);
bool unset_env(const std::string& name);

struct SpawnOptions {
    std::vector<std::pair<std::string, std::string>> env;  // set in the child on top of ours
    std::vector<std::string> unset;                        // removed in the child
    std::string cwd;                                       // "" = ours
    std::string stdin_path;                                // "" = the null device
    std::string stdout_path, stderr_path;                  // "" = ours; the same path for both shares one file
};

class Child {
public:
    Child() = default;
    Child(Child&& other) noexcept;
    Child& operator=(Child&& other) noexcept;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child();  // kills and reaps a child still running
    bool valid() const;
    long pid() const;
    // Exit status: the code a process exited with (0..255 on POSIX), or -1 - signal number for a
    // POSIX process ended by a signal; on Windows the exit code (TerminateProcess's code).
    int wait();
    // False when the child still runs after `ms` milliseconds (status untouched).
    bool wait_for(int ms, int& status);
    void kill();       // SIGKILL / TerminateProcess(1)
    void interrupt();  // SIGTERM / TerminateProcess(3) on Windows

private:
    friend Child spawn(const std::vector<std::string>&, const SpawnOptions&, std::string*);
    void release();
    long pid_ = -1;
    void* handle_ = nullptr;  // the process handle on Windows
    bool done_ = false;
    int status_ = 0;
};

// argv[0] is the program path (not searched on PATH); an invalid Child with the reason in `why`.
Child spawn(const std::vector<std::string>& argv, const SpawnOptions& options, std::string* why = nullptr);

}  // namespace zkhost
