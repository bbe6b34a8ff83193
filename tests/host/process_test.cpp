// Host processes: the environment as UTF-8, whether a process runs, and
// children started with their arguments, environment, folder and standard
// files. The child is this test program run again with ZK_PROCESS_CHILD set.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "host/files.h"
#include "host/process.h"
#include "host/spawn.h"

namespace {

// Tests real processes by letting one executable play both sides. main looks for the role variable
// before GoogleTest starts; when it is set, child_main plays that role and its return value
// becomes the exit code. The fixture's run starts such a child with the role and a report path in
// its environment, so a child answers through its exit code, the report file or its redirected
// streams. Tests read the report or the streams only after wait has returned, because the child
// may still be writing until it exits.
constexpr const char* child_role = "ZK_PROCESS_CHILD";
constexpr const char* child_report = "ZK_PROCESS_REPORT";

// u8string yields char8_t, so the bytes are copied one by one into a plain string. On Windows this
// keeps UTF-8 where path::string would go through the narrow code page.
std::string u8(const std::filesystem::path& p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

// The char8_t string tells the path constructor that the bytes are UTF-8; a plain std::string
// would be taken in the platform's narrow encoding.
std::filesystem::path from_u8(const std::string& s) { return std::filesystem::path(std::u8string(s.begin(), s.end())); }

// The marker text makes a missing report fail as a visible mismatch instead of passing for an
// empty one.
std::string read_all(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    if (!zkhost::read_regular_file(path, bytes)) return "<unreadable>";
    std::string text(bytes.begin(), bytes.end());
    std::erase(text, '\r');  // a console program's text mode on Windows
    return text;
}

// Each argument as its length and bytes, so that any byte shows.
std::string encode(const std::vector<std::string>& args) {
    // The arguments "plain" and "" become "5:plain;0:;", so an empty argument still leaves a trace
    // and a semicolon inside an argument cannot shift the boundaries.
    std::string out;
    for (const std::string& a : args) out += std::to_string(a.size()) + ":" + a + ";";
    return out;
}

void report(const std::string& text) {
    const std::string path = zkhost::env_or(child_report);
    if (!path.empty()) zkhost::replace_file(path, text.data(), text.size());
}

// What the child does: "args" reports its arguments, "env" the variables
// named by them ("-" for one not set), "cwd" its folder, "echo" copies
// stdin to stdout and writes a line to each standard stream, "gate" waits
// for the file named by its argument and "exit" exits with its argument.
int child_main(const std::string& role, const std::vector<std::string>& args) {
    // The first entry is the program itself, which run puts in front, so the reported list starts
    // at the second.
    if (role == "args") report(encode({args.begin() + 1, args.end()}));
    if (role == "env") {
        std::string text;
        for (std::size_t i = 1; i < args.size(); ++i) text += zkhost::env_or(args[i], "-") + ";";
        report(text);
    }
    if (role == "cwd") report(u8(std::filesystem::current_path()));
    if (role == "echo") {
        char buf[256];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, stdin)) > 0) std::fwrite(buf, 1, n, stdout);
        std::fputs("out\n", stdout);
        // stdout is buffered when it goes to a file. Without this flush "err" could land before
        // "out" when both streams share one file.
        std::fflush(stdout);
        std::fputs("err\n", stderr);
    }
    if (role == "gate") {
        // Bounded only so that a broken test cannot leave it behind.
        for (int i = 0; i < 6000 && !std::filesystem::exists(from_u8(args[1])); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Also reached when the 6000 waits of 10 ms, about a minute, pass without the file
        // appearing.
        return 7;
    }
    if (role == "exit") return std::atoi(args[1].c_str());
    return 0;
}

class Process : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep tests that run at the same time out of each
        // other's folders.
        dir =
            std::filesystem::temp_directory_path() / ("zk-process-" + std::to_string(zkhost::process_id()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids are reused, so a folder left by an earlier run that was cut short may carry
        // the same name.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string path(const std::string& name) const { return u8(dir / from_u8(name)); }
    // Takes the options by value so that role and report path can be added without changing the
    // caller's copy. ASSERT needs a function returning void, so a failed spawn is only recorded
    // here and the caller still receives the invalid child.
    zkhost::Child run(const std::string& role, std::vector<std::string> args, zkhost::SpawnOptions options = {}) {
        args.insert(args.begin(), zkhost::executable_path());
        options.env.emplace_back(child_role, role);
        options.env.emplace_back(child_report, path("report"));
        std::string why;
        zkhost::Child c = zkhost::spawn(args, options, &why);
        EXPECT_TRUE(c.valid()) << why;
        return c;
    }
    std::filesystem::path dir;
};

TEST_F(Process, EnvironmentRoundTripsUtf8AndUnsets) {
    const std::string name = "ZK_PROCESS_TEST_VALUE";
    // Holds two-byte and three-byte UTF-8 sequences, so a conversion through a narrow code page
    // would show.
    const std::string value = "Zephra \xC3\x84\xC3\x96\xC3\x9C \xE6\x9D\xB1\xE4\xBA\xAC";
    ASSERT_TRUE(zkhost::set_env(name, value));
    std::string got;
    ASSERT_TRUE(zkhost::get_env(name, got));
    EXPECT_EQ(got, value);
    ASSERT_TRUE(zkhost::set_env(name, ""));
    EXPECT_TRUE(zkhost::get_env(name, got));  // set but empty is still set
    EXPECT_EQ(got, "");
    ASSERT_TRUE(zkhost::unset_env(name));
    EXPECT_FALSE(zkhost::get_env(name, got));
    EXPECT_EQ(zkhost::env_or(name, "fallback"), "fallback");
    EXPECT_TRUE(zkhost::unset_env(name));  // unsetting what is not set is no failure
    // The equals sign separates name from value in an environment entry, so a name may neither
    // contain one nor be empty.
    EXPECT_FALSE(zkhost::set_env("A=B", "x"));
    EXPECT_FALSE(zkhost::set_env("", "x"));
}

TEST_F(Process, OwnIdAndFile) {
    EXPECT_TRUE(zkhost::process_alive(zkhost::process_id()));
    const std::string exe = zkhost::executable_path();
    EXPECT_TRUE(from_u8(exe).is_absolute()) << exe;
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(zkhost::read_regular_file(exe, bytes, std::size_t(1) << 30)) << exe;
}

TEST_F(Process, AliveWhileTheChildRunsAndNotOnceReaped) {
    zkhost::Child child = run("gate", {path("gate")});
    ASSERT_TRUE(child.valid());
    const long pid = child.pid();
    // The child cannot end before the gate exists, so it runs here by construction.
    EXPECT_TRUE(zkhost::process_alive(pid));
    // A value no child here exits with, to show that a wait which runs out of time leaves status
    // untouched.
    int status = -99;
    EXPECT_FALSE(child.wait_for(0, status));
    EXPECT_EQ(status, -99);
    ASSERT_TRUE(zkhost::create_new_file(path("gate"), "x", 1));
    EXPECT_EQ(child.wait(), 7);
    // The child has already been collected by wait, so this answer has to come from the status the
    // Child object kept.
    EXPECT_TRUE(child.wait_for(0, status));
    EXPECT_EQ(status, 7);
    EXPECT_FALSE(zkhost::process_alive(pid));
}

TEST_F(Process, ExitCodesAndKills) {
    EXPECT_EQ(run("exit", {"0"}).wait(), 0);
    EXPECT_EQ(run("exit", {"42"}).wait(), 42);
    // Nobody creates this file, so the child is still waiting when the kill arrives.
    zkhost::Child killed = run("gate", {path("never")});
    killed.kill();
    zkhost::Child stopped = run("gate", {path("never")});
    stopped.interrupt();
#ifdef _WIN32
    EXPECT_EQ(killed.wait(), 1);
    EXPECT_EQ(stopped.wait(), 3);
#else
    // A death by signal is reported as -1 minus the signal number: -10 for signal 9 and -16 for
    // signal 15. Ordinary exit codes are not negative, so the two cannot be confused.
    EXPECT_EQ(killed.wait(), -1 - 9);
    EXPECT_EQ(stopped.wait(), -1 - 15);
#endif
    // A child left running is ended with its owner.
    long pid = 0;
    {
        // The inner block ends the owner's life before the check; only the pid outlives it.
        zkhost::Child left = run("gate", {path("never")});
        pid = left.pid();
    }
    EXPECT_FALSE(zkhost::process_alive(pid));
}

TEST_F(Process, ArgumentsRoundTripThroughTheCommandLine) {
    // Windows passes one command line that the child splits again. There backslashes are literal
    // except in front of a quote, which is why they appear at the end, before a quote and on their
    // own.
    const std::vector<std::string> args = {
        "plain",
        "with space",
        "",
        "quote\"inside",
        "\"quoted\"",
        "trailing\\",
        "trailing space and backslashes \\\\",
        "back\\\\\"slash quote",
        "C:\\roms\\zephrak.zip",
        "\\\\server\\share\\",
        "tab\there",
        "Zephra \xC3\x84\xC3\x96\xC3\x9C \xE6\x9D\xB1\xE4\xBA\xAC",
        "*?<>|&^%PATH%",
    };
    ASSERT_EQ(run("args", args).wait(), 0);
    EXPECT_EQ(read_all(path("report")), encode(args));
}

TEST_F(Process, EnvironmentOverridesAndRemovals) {
    ASSERT_TRUE(zkhost::set_env("ZK_PROCESS_KEPT", "kept"));
    ASSERT_TRUE(zkhost::set_env("ZK_PROCESS_GONE", "gone"));
    ASSERT_TRUE(zkhost::set_env("ZK_PROCESS_CHANGED", "old"));
    zkhost::SpawnOptions options;
    options.env = {{"ZK_PROCESS_CHANGED", "new \xE6\x9D\xB1"}, {"ZK_PROCESS_ADDED", "added"}};
    options.unset = {"ZK_PROCESS_GONE"};
    ASSERT_EQ(
        run("env", {"ZK_PROCESS_KEPT", "ZK_PROCESS_GONE", "ZK_PROCESS_CHANGED", "ZK_PROCESS_ADDED"}, options).wait(),
        0);
    // In the order asked: inherited, removed, overridden and added. The "-" comes from the child
    // finding the variable not set.
    EXPECT_EQ(read_all(path("report")), "kept;-;new \xE6\x9D\xB1;added;");
    // These were set in the test process itself and would otherwise leak into later tests; the
    // added one existed only in the child.
    for (const char* n : {"ZK_PROCESS_KEPT", "ZK_PROCESS_GONE", "ZK_PROCESS_CHANGED"}) zkhost::unset_env(n);
}

TEST_F(Process, FolderAndStandardFiles) {
    const std::string folder = path("Zephra \xC3\x84\xC3\x96\xC3\x9C \xE6\x9D\xB1\xE4\xBA\xAC");
    std::filesystem::create_directory(from_u8(folder));
    zkhost::SpawnOptions options;
    options.cwd = folder;
    ASSERT_EQ(run("cwd", {}, options).wait(), 0);
    // The temporary folder may be reached through a symbolic link, so the two spellings can differ
    // while naming one folder.
    EXPECT_EQ(std::filesystem::canonical(from_u8(read_all(path("report")))),
              std::filesystem::canonical(from_u8(folder)));

    ASSERT_TRUE(zkhost::replace_file(path("in"), "input\n", 6));
    zkhost::SpawnOptions shared;
    shared.stdin_path = path("in");
    // Both streams must write through one file position. With separate positions, each starting at
    // zero, "err" would overwrite the beginning of "input".
    shared.stdout_path = shared.stderr_path = path("both");
    ASSERT_EQ(run("echo", {}, shared).wait(), 0);
    EXPECT_EQ(read_all(path("both")), "input\nout\nerr\n");

    zkhost::SpawnOptions apart;  // stdin: the null device, read as empty
    apart.stdout_path = path("out");
    apart.stderr_path = path("err");
    ASSERT_EQ(run("echo", {}, apart).wait(), 0);
    EXPECT_EQ(read_all(path("out")), "out\n");
    EXPECT_EQ(read_all(path("err")), "err\n");
}

TEST_F(Process, SpawnFailuresSayWhy) {
    std::string why;
    EXPECT_FALSE(zkhost::spawn({path("no such program")}, {}, &why).valid());
    EXPECT_NE(why.find("no such program"), std::string::npos) << why;
    zkhost::SpawnOptions options;
    options.cwd = path("no such folder");
    // Emptied so that the check below proves that this failure wrote its own message.
    why.clear();
    EXPECT_FALSE(zkhost::spawn({zkhost::executable_path()}, options, &why).valid());
    EXPECT_FALSE(why.empty());
    // An empty list names no program, so it has to fail before a first argument is looked at.
    EXPECT_FALSE(zkhost::spawn({}, {}, &why).valid());
}

}  // namespace

int main(int argc, char** argv) {
    std::string role;
    // Has to come before the tests run: a child that went on to them would start children of its
    // own.
    if (zkhost::get_env(child_role, role)) return child_main(role, zkhost::arguments(argc, argv));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
