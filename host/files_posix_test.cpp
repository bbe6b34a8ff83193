// The host file layer: a replaced file is the old one or the new one whatever
// stops the replace, failures keep the old file, links at the target are
// written through, reads take regular files within a cap and say what they
// found, new files never replace one, stale new files of ended processes
// go.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/files.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class HostFiles : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/host_files_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    static Bytes read(const std::string& path) {
        Bytes b;
        zkhost::read_regular_file(path, b);
        return b;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> n;
        for (const auto& e : std::filesystem::directory_iterator(dir)) n.push_back(e.path().filename().string());
        std::sort(n.begin(), n.end());
        return n;
    }

    std::string dir;
};

// The two ways of naming the new file: new each time (the board, the
// translator) and the frontend's fixed name beside the target.
struct TempMode {
    const char* name;
    std::string (*temp)(const std::string& path);
};
const TempMode temp_modes[] = {
    {"unique", [](const std::string&) { return std::string(); }},
    {"fixed", [](const std::string& path) { return path + ".tmp"; }},
};

bool replace(const TempMode& m, const std::string& path, const Bytes& b) {
    return zkhost::replace_file(path, b.data(), b.size(), m.temp(path));
}

// Runs `body` in a child process and gives its exit status (-1 when it died).
template <class F>
int in_child(F body) {
    const pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// A child process, killed and reaped however the test leaves it.
struct Child {
    pid_t pid = -1;
    ~Child() { end(); }
    int end() {
        int status = 0;
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        pid = -1;
        return status;
    }
    bool stop() const {
        int status = 0;
        return kill(pid, SIGSTOP) == 0 && waitpid(pid, &status, WUNTRACED) == pid && WIFSTOPPED(status);
    }
};

TEST_F(HostFiles, AKilledReplaceLeavesTheOldFileOrTheNewOne) {
    // A small and a large content, so that a kill often lands inside the
    // writing of the large one.
    const Bytes small(3, 0x11), large(256 * 1024, 0x22);
    std::mt19937 random(20261215);
    auto pause_up_to = [&](long most) { usleep(useconds_t(std::uniform_int_distribution<long>(1, most)(random))); };
    for (const TempMode& m : temp_modes) {
        const std::string folder = dir + "/" + m.name, path = folder + "/slot.lvs";
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        ASSERT_TRUE(replace(m, path, small));
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 4; ++i) ASSERT_TRUE(replace(m, path, i % 2 ? small : large));
        const auto elapsed = std::chrono::steady_clock::now() - start;
        const long per_replace = std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count() / 4 + 10;
        // A file beside the target is a replace's new one: the child is inside a replace.
        auto leftover = [&] {
            for (const auto& e : std::filesystem::directory_iterator(folder))
                if (e.path().string() != path) return true;
            return false;
        };
        for (int round = 0; round < 40; ++round) {
            for (const auto& e : std::filesystem::directory_iterator(folder))
                if (e.path().string() != path) std::filesystem::remove(e.path());
            int ready[2];
            ASSERT_EQ(pipe(ready), 0);
            Child child;
            child.pid = fork();
            ASSERT_GE(child.pid, 0);
            if (child.pid == 0) {
                // Told once the loop is reached: a sanitized child is slow to
                // start, and a kill before its first replace proves nothing.
                const char go = 1;
                if (write(ready[1], &go, 1) != 1) _exit(1);
                for (;;) {
                    replace(m, path, large);
                    replace(m, path, small);
                }
            }
            close(ready[1]);
            char go = 0;
            const bool started = ::read(ready[0], &go, 1) == 1;
            close(ready[0]);
            ASSERT_TRUE(started) << m.name << " round " << round;
            pause_up_to(4 * per_replace);
            // Even rounds kill wherever the child is, in the middle of a write
            // too. Odd rounds stop it and let it on until it stands inside a
            // replace, so that such kills happen whatever the timing.
            if (round % 2) {
                ASSERT_TRUE(child.stop()) << m.name << " round " << round;
                for (int look = 0; !leftover(); ++look) {
                    ASSERT_LT(look, 100000) << m.name << " round " << round << ": never stopped inside a replace";
                    kill(child.pid, SIGCONT);
                    pause_up_to(per_replace);
                    ASSERT_TRUE(child.stop()) << m.name << " round " << round;
                }
            }
            EXPECT_TRUE(WIFSIGNALED(child.end())) << m.name << " round " << round;
            const Bytes now = read(path);
            ASSERT_TRUE(now == small || now == large) << m.name << " round " << round << ": " << now.size();
        }
        // What the last killed replace left beside the target harms no later one.
        ASSERT_TRUE(leftover()) << m.name;
        ASSERT_TRUE(replace(m, path, large));
        EXPECT_EQ(read(path), large) << m.name;
    }
}

// A target whose folder is not a folder fails at once (no FIFO is opened) and
// creates nothing; an old file at the target stays when the replace cannot
// finish.
TEST_F(HostFiles, AFolderThatIsNoFolderFailsCleanly) {
    const std::string fifo = dir + "/fifo", file = dir + "/file", old = dir + "/old.bin";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_TRUE(zkhost::replace_file(file, "f", 1));
    ASSERT_EQ(symlink(fifo.c_str(), (dir + "/to_fifo").c_str()), 0);
    ASSERT_EQ(symlink((dir + "/nowhere").c_str(), (dir + "/dangling").c_str()), 0);
    ASSERT_EQ(symlink(file.c_str(), (dir + "/to_file").c_str()), 0);
    const Bytes before{1, 2, 3};
    ASSERT_TRUE(zkhost::replace_file(old, before.data(), before.size()));
    const std::vector<std::string> listing = names();
    alarm(30);  // a replace that opened the FIFO would block for good
    for (const TempMode& m : temp_modes)
        for (const char* folder : {"fifo", "to_fifo", "dangling", "to_file", "file"}) {
            const std::string target = dir + "/" + folder + "/x.bin";
            EXPECT_FALSE(replace(m, target, Bytes{9})) << m.name << " " << folder;
        }
    // The target itself a folder: the new file cannot take its place.
    ASSERT_EQ(mkdir((dir + "/taken").c_str(), 0700), 0);
    for (const TempMode& m : temp_modes) EXPECT_FALSE(replace(m, dir + "/taken", Bytes{9})) << m.name;
    // Something at the fixed temporary name that cannot be removed.
    ASSERT_EQ(mkdir((old + ".tmp").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((old + ".tmp/inside").c_str(), 0700), 0);
    EXPECT_FALSE(replace(temp_modes[1], old, Bytes{9}));
    alarm(0);
    struct stat st;
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(read(old), before);
    std::filesystem::remove_all(dir + "/taken");
    std::filesystem::remove_all(old + ".tmp");
    EXPECT_EQ(names(), listing);  // nothing left behind
}

// A link at the fixed temporary name is never written through, and a FIFO
// there is not opened. A link at the target is written through: the file it
// leads to (in another folder, through a relative link or a chain) is
// replaced there, and the link stays a link; links in a loop fail and
// change nothing.
TEST_F(HostFiles, LinksAtTheTargetAreWrittenThroughTemporariesNeverFollowed) {
    const std::string victim = dir + "/victim", target = dir + "/settings.json";
    const Bytes keep{'k', 'e', 'e', 'p'}, fresh{'n', 'e', 'w'};
    ASSERT_TRUE(zkhost::replace_file(victim, keep.data(), keep.size()));
    alarm(30);
    for (const TempMode& m : temp_modes) {
        ASSERT_EQ(symlink(victim.c_str(), (target + ".tmp").c_str()), 0);
        EXPECT_TRUE(replace(m, target, fresh)) << m.name;
        EXPECT_EQ(read(target), fresh) << m.name;
        std::filesystem::remove(target + ".tmp");
        std::filesystem::remove(target);

        ASSERT_EQ(mkfifo((target + ".tmp").c_str(), 0600), 0);
        EXPECT_TRUE(replace(m, target, fresh)) << m.name;
        std::filesystem::remove(target + ".tmp");
        std::filesystem::remove(target);
    }
    alarm(0);
    EXPECT_EQ(read(victim), keep);
    EXPECT_EQ(names(), std::vector<std::string>{"victim"});
    std::filesystem::remove(victim);

    const std::string conf = dir + "/conf";
    ASSERT_EQ(mkdir(conf.c_str(), 0700), 0);
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links;  // link, what it holds
        std::string lands;                                       // the file written, "" for none
    };
    const Case cases[] = {
        {"absolute", {{target, conf + "/zk.json"}}, conf + "/zk.json"},
        {"relative", {{target, "conf/zk.json"}}, conf + "/zk.json"},
        {"chain", {{target, conf + "/step"}, {conf + "/step", "zk.json"}}, conf + "/zk.json"},
        {"dangling", {{target, conf + "/new.json"}}, conf + "/new.json"},
        {"loop", {{target, dir + "/other"}, {dir + "/other", target}}, ""},
    };
    for (const TempMode& m : temp_modes)
        for (const Case& c : cases) {
            const std::string what = std::string(m.name) + " " + c.name;
            ASSERT_TRUE(zkhost::replace_file(conf + "/zk.json", keep.data(), keep.size()));
            for (const auto& [link, to] : c.links) ASSERT_EQ(symlink(to.c_str(), link.c_str()), 0) << what;
            EXPECT_EQ(replace(m, target, fresh), !c.lands.empty()) << what;
            struct stat st;
            ASSERT_EQ(lstat(target.c_str(), &st), 0) << what;
            EXPECT_TRUE(S_ISLNK(st.st_mode)) << what;
            if (!c.lands.empty()) {
                EXPECT_EQ(read(c.lands), fresh) << what;
            }
            if (c.lands != conf + "/zk.json") {
                EXPECT_EQ(read(conf + "/zk.json"), keep) << what;
            }
            for (const auto& [link, to] : c.links) std::filesystem::remove(link);
            std::filesystem::remove(conf + "/new.json");
            EXPECT_EQ(names(), std::vector<std::string>{"conf"}) << what << ": nothing left beside";
        }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(conf), std::filesystem::directory_iterator()), 1);
}

// Through a link only to a regular file, or to a name still free in a
// folder that exists; anything else at its end is left as it is, nothing
// is written and the error says so.
TEST_F(HostFiles, ALinkIsWrittenThroughOnlyToARegularFile) {
    const Bytes fresh{'n', 'e', 'w'};
    const std::string target = dir + "/slot_quick.lvs", end = dir + "/end";
    struct Case {
        const char* name;
        bool (*make)(const std::string& end);
        int error;  // 0: written through
    };
    const Case cases[] = {
        {"regular", [](const std::string& e) { return zkhost::create_new_file(e, "k", 1); }, 0},
        {"free name", [](const std::string&) { return true; }, 0},
        {"fifo", [](const std::string& e) { return mkfifo(e.c_str(), 0600) == 0; }, ENODEV},
        {"socket", [](const std::string& e) { return mknod(e.c_str(), S_IFSOCK | 0600, 0) == 0; }, ENODEV},
        // A null device of its own (as root; elsewhere a FIFO stands in).
        {"device",
         [](const std::string& e) {
             return mknod(e.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0 || mkfifo(e.c_str(), 0600) == 0;
         },
         ENODEV},
        {"folder", [](const std::string& e) { return mkdir(e.c_str(), 0700) == 0; }, EISDIR},
        {"missing folder", [](const std::string& e) { return symlink("nowhere/at/all", e.c_str()) == 0; }, ENOENT},
    };
    alarm(30);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.make(end));
        struct stat before {};
        lstat(end.c_str(), &before);
        ASSERT_EQ(symlink("end", target.c_str()), 0);
        errno = 0;
        EXPECT_EQ(zkhost::replace_file(target, fresh.data(), fresh.size()), c.error == 0);
        if (c.error) {
            EXPECT_EQ(errno, c.error);
            struct stat after {};
            ASSERT_EQ(lstat(end.c_str(), &after), 0) << "left as it is";
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
        } else {
            EXPECT_EQ(read(end), fresh);
        }
        struct stat link {};
        ASSERT_EQ(lstat(target.c_str(), &link), 0);
        EXPECT_TRUE(S_ISLNK(link.st_mode)) << "the link stays";
        if (c.error == 0 || c.error == ENODEV) {
            // The same at the name itself: only a regular file is replaced.
            std::filesystem::remove(target);
            if (c.error) {
                ASSERT_EQ(rename(end.c_str(), target.c_str()), 0);
                EXPECT_FALSE(zkhost::replace_file(target, fresh.data(), fresh.size()));
                EXPECT_EQ(errno, ENODEV);
                struct stat self {};
                ASSERT_EQ(lstat(target.c_str(), &self), 0);
                EXPECT_EQ(self.st_ino, before.st_ino);
            }
        }
        std::filesystem::remove_all(end);
        std::filesystem::remove(target);
        EXPECT_EQ(names(), std::vector<std::string>{}) << "nothing left beside";
    }
    alarm(0);
}

// What a replace that runs out of room must do, over an old file of 16 bytes:
// fail, keep the old bytes and take its new file away.
int replace_without_room(const TempMode& m, const std::string& path, const std::string& filler) {
    if (replace(m, path, Bytes(64 * 1024, 0x44))) return 11;
    Bytes now;
    if (!zkhost::read_regular_file(path, now) || now != Bytes(16, 0x33)) return 12;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path())) {
        const std::string n = e.path().string();
        if (n != path && n != filler) return 13;
    }
    return 0;
}

// A file-size limit makes every write past it fail as a full disk does; it
// needs no mount, so it runs everywhere.
TEST_F(HostFiles, AFileSizeLimitFailsAndKeepsTheOldFile) {
    for (const TempMode& m : temp_modes) {
        const std::string path = dir + "/" + m.name + ".nv";
        ASSERT_TRUE(replace(m, path, Bytes(16, 0x33)));
        const int status = in_child([&] {
            std::signal(SIGXFSZ, SIG_IGN);
            const struct rlimit limit { 4096, 4096 };
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 20;
            return replace_without_room(m, path, "");
        });
        EXPECT_EQ(status, 0) << m.name;
        std::filesystem::remove(path);
    }
}

// A real full disk: a small memory file system, mounted in a mount namespace
// of the child's own. Where namespaces or mounts are not allowed it is
// skipped; the file-size limit above covers the same path.
TEST_F(HostFiles, AFullDiskFailsAndKeepsTheOldFile) {
    const std::string mnt = dir + "/small";
    ASSERT_EQ(mkdir(mnt.c_str(), 0700), 0);
    for (const TempMode& m : temp_modes) {
        const int status = in_child([&] {
            const uid_t uid = geteuid();
            const gid_t gid = getegid();
            if (unshare(CLONE_NEWNS) != 0) {
                if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return 77;
                auto put = [](const char* file, const std::string& text) {
                    const int fd = open(file, O_WRONLY);
                    const bool ok = fd >= 0 && write(fd, text.data(), text.size()) == ssize_t(text.size());
                    if (fd >= 0) close(fd);
                    return ok;
                };
                put("/proc/self/setgroups", "deny");
                if (!put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
                    !put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
                    return 77;
            }
            // Private, so that the mount never shows outside this child.
            if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 77;
            if (mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k") != 0) return 77;
            const std::string path = mnt + "/zephrak.nv", filler = mnt + "/filler";
            if (!replace(m, path, Bytes(16, 0x33))) return 30;
            const int fd = open(filler.c_str(), O_WRONLY | O_CREAT, 0600);
            if (fd < 0) return 31;
            const Bytes block(4096, 0);
            while (write(fd, block.data(), block.size()) > 0) {}
            while (write(fd, block.data(), 1) > 0) {}
            close(fd);
            if (const int result = replace_without_room(m, path, filler)) return result;
            unlink(filler.c_str());
            return replace(m, path, Bytes(8192, 0x55)) ? 0 : 32;  // room again
        });
        if (status == 77) GTEST_SKIP() << "no mount namespace for a small file system here";
        EXPECT_EQ(status, 0) << m.name;
    }
}

// The new file's name fits the folder's limit however long the target's is.
TEST_F(HostFiles, NamesUpToTheFolderLimitSave) {
    const std::size_t limit = std::size_t(pathconf(dir.c_str(), _PC_NAME_MAX));
    ASSERT_GT(limit, 32u);
    // 241 and more bytes, in a folder of 255, once failed: the new name was longer.
    for (std::size_t length : {std::size_t(1), limit - 15, limit - 14, limit - 1, limit}) {
        const std::string path = dir + "/" + std::string(length, 'n');
        const Bytes b(length % 7 + 1, std::uint8_t(length));
        ASSERT_TRUE(zkhost::replace_file(path, b.data(), b.size())) << length;
        ASSERT_TRUE(zkhost::replace_file(path, b.data(), b.size())) << length;  // over the old one
        EXPECT_EQ(read(path), b) << length;
        EXPECT_EQ(names(), std::vector<std::string>{std::string(length, 'n')}) << length;
        std::filesystem::remove(path);
    }
    // Past the limit the target cannot exist, and nothing is left.
    EXPECT_FALSE(zkhost::replace_file(dir + "/" + std::string(limit + 1, 'n'), "x", 1));
    EXPECT_FALSE(zkhost::replace_file(dir + "/", "x", 1));
    EXPECT_FALSE(zkhost::replace_file("", "x", 1));
    EXPECT_FALSE(zkhost::replace_file(dir + std::string("/a\0b", 4), "x", 1));
    EXPECT_TRUE(names().empty());
}

TEST_F(HostFiles, ReadsTakeRegularFilesWithinTheCap) {
    const std::string file = dir + "/data.bin", fifo = dir + "/fifo";
    const Bytes b{1, 0, 2, 0, 3};
    ASSERT_TRUE(zkhost::replace_file(file, b.data(), b.size()));
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    Bytes out{9, 9};
    alarm(30);
    for (const std::string& bad : {dir, fifo, dir + "/missing", std::string("/dev/null"), std::string()}) {
        EXPECT_FALSE(zkhost::read_regular_file(bad, out)) << bad;
        EXPECT_EQ(out, (Bytes{9, 9})) << bad;
    }
    alarm(0);
    EXPECT_FALSE(zkhost::read_regular_file(file, out, b.size() - 1));
    EXPECT_EQ(out, (Bytes{9, 9}));
    ASSERT_TRUE(zkhost::read_regular_file(file, out, b.size()));
    EXPECT_EQ(out, b);
    ASSERT_TRUE(zkhost::replace_file(file, nullptr, 0));
    ASSERT_TRUE(zkhost::read_regular_file(file, out, 0));
    EXPECT_TRUE(out.empty());
}

// What a read found, told before anything is read: a file over the cap costs
// nothing however large (a sparse 3 GiB one here), and says its size.
TEST_F(HostFiles, AReadTellsWhatItFoundBeforeReading) {
    const std::string file = dir + "/slot.lvs", huge = dir + "/huge.lvs", fifo = dir + "/fifo";
    const Bytes b(100, 7);
    ASSERT_TRUE(zkhost::replace_file(file, b.data(), b.size()));
    ASSERT_TRUE(zkhost::replace_file(huge, nullptr, 0));
    ASSERT_EQ(truncate(huge.c_str(), 3ll << 30), 0);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        std::size_t cap;
        zkhost::ReadStatus status;
        std::uint64_t size;
    };
    const Case cases[] = {
        {file, 100, zkhost::ReadStatus::ok, 100},
        {file, 99, zkhost::ReadStatus::too_large, 100},
        {huge, 16u << 20, zkhost::ReadStatus::too_large, 3ull << 30},
        {dir + "/missing", 100, zkhost::ReadStatus::missing, 0},
        {file + "/below", 100, zkhost::ReadStatus::missing, 0},
        {dir, 100, zkhost::ReadStatus::not_regular, 0},
        {fifo, 100, zkhost::ReadStatus::not_regular, 0},
    };
    alarm(30);
    for (const Case& c : cases) {
        Bytes out{9};
        const zkhost::ReadResult r = zkhost::read_file_within(c.path, out, c.cap);
        EXPECT_EQ(r.status, c.status) << c.path << " " << c.cap;
        EXPECT_EQ(r.size, c.size) << c.path << " " << c.cap;
        EXPECT_EQ(out, r.ok() ? b : Bytes{9}) << c.path;
    }
    alarm(0);
    if (getuid() != 0) {
        ASSERT_EQ(chmod(file.c_str(), 0), 0);
        Bytes out;
        const zkhost::ReadResult r = zkhost::read_file_within(file, out, 100);
        EXPECT_EQ(r.status, zkhost::ReadStatus::unreadable);
        EXPECT_EQ(r.error, EACCES);
    }
}

// A new file takes a free name only: a taken name (even by a link or a
// folder) fails with EEXIST and keeps what is there. Two processes claiming
// the same run of names meanwhile lose nothing: every claim that said yes
// is a whole file of its own.
TEST_F(HostFiles, ANewFileNeverReplacesWhatIsThere) {
    const std::string taken = dir + "/shot-1.png", link = dir + "/shot-2.png", folder = dir + "/shot-3.png";
    const Bytes old{'o', 'l', 'd'}, fresh(4096, 0x5A);
    ASSERT_TRUE(zkhost::replace_file(taken, old.data(), old.size()));
    ASSERT_EQ(symlink("nowhere", link.c_str()), 0);
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    for (const std::string& p : {taken, link, folder}) {
        errno = 0;
        EXPECT_FALSE(zkhost::create_new_file(p, fresh.data(), fresh.size())) << p;
        EXPECT_EQ(errno, EEXIST) << p;
    }
    EXPECT_EQ(read(taken), old);
    ASSERT_TRUE(zkhost::create_new_file(dir + "/shot-4.png", fresh.data(), fresh.size()));
    EXPECT_EQ(read(dir + "/shot-4.png"), fresh);
    EXPECT_FALSE(zkhost::create_new_file(dir + "/missing/shot.png", fresh.data(), fresh.size()));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(names(), (std::vector<std::string>{"shot-1.png", "shot-2.png", "shot-3.png", "shot-4.png"}));

    const std::string race = dir + "/race";
    ASSERT_EQ(mkdir(race.c_str(), 0700), 0);
    constexpr int per_process = 150;
    auto claim_all = [&race](std::uint8_t who) {
        int claimed = 0;
        for (int i = 0; i < per_process; ++i) {
            const Bytes mine(16 * 1024, std::uint8_t(who + i));
            const std::string taken = zkhost::create_new_file([&race](int n) { return race + "/" + std::to_string(n); },
                                                              1000, mine.data(), mine.size());
            if (taken.empty()) return 100;
            ++claimed;
        }
        return claimed == per_process ? 0 : 101;
    };
    const pid_t other = fork();
    ASSERT_GE(other, 0);
    if (other == 0) _exit(claim_all(0x80));
    EXPECT_EQ(claim_all(0x00), 0);
    int status = 0;
    ASSERT_EQ(waitpid(other, &status, 0), other);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    int files = 0, whole = 0;
    for (const auto& e : std::filesystem::directory_iterator(race)) {
        ++files;
        const Bytes b = read(e.path().string());
        whole += b.size() == 16 * 1024 && std::all_of(b.begin(), b.end(), [&b](std::uint8_t x) { return x == b[0]; });
    }
    EXPECT_EQ(files, 2 * per_process);
    EXPECT_EQ(whole, 2 * per_process);
}

// Left behind by a process that ended: removed. This process's own, a
// running one's, names of other shapes, links and fresh files of the older
// fixed naming: kept.
TEST_F(HostFiles, StaleTemporariesOfEndedProcessesAreRemoved) {
    const pid_t gone = fork();
    ASSERT_GE(gone, 0);
    if (gone == 0) _exit(0);
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    const std::string dead = std::to_string(gone), me = std::to_string(getpid()), running = std::to_string(getppid());
    const std::string removed[] = {"settings.json." + dead + ".0.tmp", "zephrak.nv." + dead + ".17.tmp",
                                   "zephra_kalvex_original-20261217-010203-1.png." + dead + ".3.tmp", "old.png.tmp"};
    const std::string kept[] = {"settings.json." + me + ".0.tmp",
                                "zephrak.nv." + running + ".2.tmp",
                                "fresh.png.tmp",
                                "notes.txt.tmp",
                                "slot_1.lvs",
                                "x." + dead + ".tmp",
                                "." + dead + ".0.tmp",
                                "report.2024." + dead + ".tmp",
                                "notes." + dead + ".1.tmp",
                                "link." + dead + ".0.tmp"};
    const Bytes b{1};
    for (const std::string& n : removed) ASSERT_TRUE(zkhost::replace_file(dir + "/" + n, b.data(), b.size()));
    for (const std::string& n : kept)
        if (n.rfind("link.", 0) != 0) {
            ASSERT_TRUE(zkhost::replace_file(dir + "/" + n, b.data(), b.size()));
        }
    ASSERT_EQ(symlink("slot_1.lvs", (dir + "/link." + dead + ".0.tmp").c_str()), 0);
    const std::time_t long_ago = std::time(nullptr) - 3600;
    for (const char* n : {"old.png.tmp", "notes.txt.tmp"}) {
        const timespec times[2] = {{long_ago, 0}, {long_ago, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, (dir + "/" + n).c_str(), times, 0), 0);
    }
    const auto ours = [](const std::string& n) {
        return n == "settings.json" || n == "zephrak.nv" || n == "link" || n.find(".png") != std::string::npos;
    };
    // Through a link to the folder, nothing.
    const std::string linked = dir + "_link";
    ASSERT_EQ(symlink(dir.c_str(), linked.c_str()), 0);
    EXPECT_EQ(zkhost::remove_stale_temporaries(linked, ours, true), 0);
    std::filesystem::remove(linked);
    EXPECT_EQ(zkhost::remove_stale_temporaries(dir, ours, true), 4);
    std::vector<std::string> want(std::begin(kept), std::end(kept));
    std::sort(want.begin(), want.end());
    EXPECT_EQ(names(), want);
    EXPECT_EQ(zkhost::remove_stale_temporaries(dir + "/missing", ours), 0);
}

// In a PID namespace of its own, a sweep may find no process of the id in a
// live writer's name: the writer's hold on its new file keeps it there. A
// writer under such a name is stopped while it writes its new file; the
// sweep leaves that, takes a file of the same kind that no one holds, and
// the writer's replace goes on to succeed.
TEST_F(HostFiles, ATemporaryItsWriterHoldsSurvivesTheSweepWhateverItsName) {
    const pid_t gone = fork();
    ASSERT_GE(gone, 0);
    if (gone == 0) _exit(0);
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    const std::string path = dir + "/slot_quick.lvs", tail = "." + std::to_string(gone);
    const std::string held = path + tail + ".0.tmp", unheld = path + tail + ".1.tmp";
    const auto ours = [](const std::string& n) { return n == "slot_quick.lvs"; };
    const Bytes large(256 * 1024, 0x33);
    // One byte a replace, 'S' when it succeeded.
    int results[2];
    ASSERT_EQ(pipe(results), 0);
    Child writer;
    writer.pid = fork();
    ASSERT_GE(writer.pid, 0);
    if (writer.pid == 0)
        for (;;) {
            const char r = zkhost::replace_file(path, large.data(), large.size(), held) ? 'S' : 'F';
            if (write(results[1], &r, 1) != 1) _exit(1);
        }
    close(results[1]);
    // A writer has its new file from its first byte on.
    const auto writing = [&held] {
        std::error_code ec;
        const auto size = std::filesystem::file_size(held, ec);
        return !ec && size > 0;
    };
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(writer.stop());
        for (int look = 0; !writing(); ++look) {
            ASSERT_LT(look, 100000) << "never stopped inside a replace";
            kill(writer.pid, SIGCONT);
            usleep(50);
            ASSERT_TRUE(writer.stop());
        }
        // What earlier replaces said; the next byte is the stopped one's.
        char r = 0;
        pollfd earlier{results[0], POLLIN, 0};
        while (poll(&earlier, 1, 0) == 1 && ::read(results[0], &r, 1) == 1) {}
        std::ofstream(unheld) << "x";
        EXPECT_EQ(zkhost::remove_stale_temporaries(dir, ours), 1) << "round " << round;
        EXPECT_TRUE(std::filesystem::exists(held)) << "round " << round;
        EXPECT_FALSE(std::filesystem::exists(unheld)) << "round " << round;
        kill(writer.pid, SIGCONT);
        ASSERT_EQ(::read(results[0], &r, 1), 1);
        EXPECT_EQ(r, 'S') << "round " << round << ": the writer's replace failed";
    }
    writer.end();
    close(results[0]);
    EXPECT_EQ(read(path), large);
}

}  // namespace
