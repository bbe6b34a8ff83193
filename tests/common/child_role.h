// A test that needs a second process runs its own executable again for the
// running case alone, with ZK_TEST_CHILD naming the part the copy plays: a
// fork without exec has no counterpart on Windows, and this form works on
// both systems.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "host/process.h"
#include "host/spawn.h"

namespace child_role {

inline constexpr const char* variable = "ZK_TEST_CHILD";

// The part this process was started to play; "" in the test run itself.
inline std::string current() { return zkhost::env_or(variable); }

// Starts this executable for the running case only, playing `role`. In the
// copy the case sees current() == role, does its part and returns; its
// exit code is then 0 unless an assertion failed there.
inline zkhost::Child start(const std::string& role, zkhost::SpawnOptions options = {}, std::string* why = nullptr) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(info->test_suite_name()) + "." + info->name();
    options.env.emplace_back(variable, role);
    return zkhost::spawn({zkhost::executable_path(), "--gtest_filter=" + name}, options, why);
}

// The part of a process that only has to be running: it waits until killed.
[[noreturn]] inline void idle() {
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

// The id of a process that has ended: this executable run for no case and
// waited for. -1 when it could not be started.
inline long dead_process_id() {
    // A copy that runs no case, but as a child: what its start makes lies inside this process's.
    zkhost::SpawnOptions options;
    options.env.emplace_back(variable, "ended");
    zkhost::Child c = zkhost::spawn({zkhost::executable_path(), "--gtest_filter=-*"}, options);
    if (!c.valid()) return -1;
    const long id = c.pid();
    c.wait();
    return id;
}

}  // namespace child_role
