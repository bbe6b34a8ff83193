// The host file layer where systems differ: names of devices, files held
// open by another program, long paths, non-ASCII and case-blind names, and
// the instance lock with another instance's knock. Runs on every system;
// what only Windows does is checked only there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host/files.h"
#include "host/paths.h"
#include "host/process.h"
#include "host/testing.h"

namespace {

#ifdef _WIN32
// A constant instead of conditional compilation inside the tests: both branches of every check on
// it are compiled on all systems, so neither can fall behind the host layer's interface unnoticed.
constexpr bool windows = true;
#else
constexpr bool windows = false;
#endif

// Compared word for word with what error_text gives for a refused device name, so a rewording in
// the host layer has to be made here too.
const std::string fifo_words = "not a regular file, nor a link to one; left as it is";

// Reads at most 1 MiB. A failed read gives a marker text, so a comparison fails with a visible
// reason and is not mistaken for an empty file.
std::string text_of(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    if (!zkhost::read_file_within(path, bytes, 1 << 20).ok()) return "<unreadable>";
    return std::string(bytes.begin(), bytes.end());
}

// Goes through replace_file even for a file that does not exist yet, so each test that prepares a
// file also exercises the replace path.
bool put(const std::string& path, const std::string& text) {
    return zkhost::replace_file(path, text.data(), text.size());
}

// Gives each test an empty folder of its own and puts the shared retry hook back afterwards.
class FilesSystems : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name together keep test processes that run side by side
        // out of each other's folders.
        const std::filesystem::path base =
            std::filesystem::temp_directory_path() / ("zk-files-" + std::to_string(zkhost::process_id()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left by an earlier process with the same id would upset the tests that compare
        // the full list of names.
        std::filesystem::remove_all(base);
        std::filesystem::create_directories(base);
        dir = zkhost::path_text(base);
        saved_retry = zkhost::busy_retry;
    }
    void TearDown() override {
        // The hook is global, and two tests set lambdas that refer to their own local variables.
        // Left in place, it would be called after those variables are gone.
        zkhost::busy_retry = saved_retry;
        std::error_code ec;
        // The form with an error code does not throw, so a folder that cannot be removed does not
        // fail the test.
        std::filesystem::remove_all(zkhost::to_path(dir), ec);
    }
    std::string at(const std::string& name) const { return dir + "/" + name; }
    // Sorted because directory iteration has no promised order. Only the folder's own entries are
    // listed, not those of subfolders.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(zkhost::to_path(dir)))
            out.push_back(zkhost::path_text(e.path().filename()));
        std::sort(out.begin(), out.end());
        return out;
    }
    std::string dir;
    // The hook receives the number of the retry and answers whether to try once more; false makes
    // the replace give up.
    std::function<bool(int)> saved_retry;
};

TEST_F(FilesSystems, DeviceNamesAreRefusedAsNotRegularWhileNamesContainingThemAreFiles) {
    if (!windows) GTEST_SKIP() << "device names are ordinary names here";
    // The spellings cover mixed case, an extension, a space before the extension, a trailing dot,
    // a non-ASCII ending, and a device name used as a folder in the middle of a path.
    const std::vector<std::string> devices = {
        "CON",  "nul.txt",     "COM1.zip", "lpt9",           "aux .json",
        "Con.", "COM\xC2\xB9", "conout$",  "NUL/inside.zip", "x\\PRN\\settings.json",
    };
    for (const std::string& name : devices) {
        SCOPED_TRACE(name);
        // Cleared before each call, so that an ENODEV left by the previous call or name cannot
        // satisfy the check.
        errno = 0;
        EXPECT_EQ(zkhost::open_regular(at(name)), -1);
        EXPECT_EQ(errno, ENODEV);
        std::vector<std::uint8_t> out;
        const zkhost::ReadResult r = zkhost::read_file_within(at(name), out, 100);
        EXPECT_EQ(r.status, zkhost::ReadStatus::not_regular);
        EXPECT_EQ(zkhost::error_text(r.error), fifo_words);
        errno = 0;
        EXPECT_FALSE(put(at(name), "x"));
        EXPECT_EQ(errno, ENODEV);
        EXPECT_FALSE(zkhost::create_new_file(at(name), "x", 1));
    }
    // These are whole paths into the device namespace and are passed as they stand; joined to the
    // test folder they would become something else.
    for (const std::string& path :
         {std::string("\\\\.\\pipe\\x"), std::string("//./NUL"), std::string("\\\\?\\GLOBALROOT\\Device\\Null")}) {
        SCOPED_TRACE(path);
        errno = 0;
        EXPECT_EQ(zkhost::open_regular(path), -1);
        EXPECT_EQ(errno, ENODEV);
    }
    // A refusal must also leave nothing behind, neither a file nor a temporary.
    EXPECT_TRUE(names().empty());
}

TEST_F(FilesSystems, NamesThatOnlyContainDeviceNamesAreOrdinary) {
    // Each name starts with a device name but goes on with more letters, or carries a number
    // outside the reserved ones, as com10 and lpt0 do. The name is also the content, so a write
    // landing in the wrong file would show.
    for (const std::string name : {"CONSOLE.zip", "com10", "nullx.json", "lpt0", "prn_", "auxiliary"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(put(at(name), name)) << zkhost::error_text(errno);
        EXPECT_EQ(text_of(at(name)), name);
    }
}

// A file open elsewhere without delete sharing, as stdio opens one on
// Windows, refuses being replaced; the replace waits through the retry hook.
TEST_F(FilesSystems, ReplacingAHeldFileRetriesThenFailsKeepingTheOldFile) {
    const std::string target = at("settings.json");
    ASSERT_TRUE(put(target, "old"));
    std::FILE* holder = zkhost::fopen_utf8(target, "rb");
    ASSERT_NE(holder, nullptr);
    int tries = 0;
    // Goes on while n is below 3; the call with 3 answers false, which ends the replace and leaves
    // 3 in tries.
    zkhost::busy_retry = [&tries](int n) {
        tries = n;
        return n < 3;
    };
    const bool replaced = put(target, "new");
    // Closed before the checks: Windows would not let TearDown remove a folder with this file
    // still open.
    std::fclose(holder);
    if (windows) {
        EXPECT_FALSE(replaced);
        EXPECT_EQ(tries, 3);
        EXPECT_TRUE(errno == EACCES || errno == EBUSY) << errno;
        EXPECT_EQ(text_of(target), "old");
        EXPECT_EQ(names(), std::vector<std::string>{"settings.json"});  // no temporary left
    } else {
        EXPECT_TRUE(replaced);  // POSIX renames over an open file
        // The rename succeeds at once, so the hook is not called and tries keeps its starting
        // value.
        EXPECT_EQ(tries, 0);
    }
}

TEST_F(FilesSystems, ReplacingAHeldFileSucceedsOnceTheHolderLetsGo) {
    const std::string target = at("settings.json");
    ASSERT_TRUE(put(target, "old"));
    std::FILE* holder = zkhost::fopen_utf8(target, "rb");
    ASSERT_NE(holder, nullptr);
    int tries = 0;
    // The holder closes at the second retry: the moment is made here, not waited for.
    zkhost::busy_retry = [&](int n) {
        tries = n;
        // Clearing holder after closing it keeps the file from being closed twice, here or after
        // the replace.
        if (n == 2 && holder) {
            std::fclose(holder);
            holder = nullptr;
        }
        // The bound ends the test with a failure if the replace still does not succeed after the
        // file is free.
        return n < 10;
    };
    EXPECT_TRUE(put(target, "new")) << zkhost::error_text(errno);
    // Where the hook was never called, the file is still open at this point.
    if (holder) std::fclose(holder);
    EXPECT_EQ(tries, windows ? 2 : 0);
    EXPECT_EQ(text_of(target), "new");
    EXPECT_EQ(names(), std::vector<std::string>{"settings.json"});
}

// Write, replace, read, keep aside, create and sweep in one folder.
void every_operation(const std::string& folder) {
    const std::string file = folder + "/settings.json";
    // A failed ASSERT in this helper leaves only the helper, and the calling test goes on. The
    // first write creates the file, the second replaces it.
    ASSERT_TRUE(put(file, "one")) << zkhost::error_text(errno);
    ASSERT_TRUE(put(file, "two")) << zkhost::error_text(errno);
    EXPECT_EQ(text_of(file), "two");
    std::string why;
    EXPECT_EQ(zkhost::keep_aside(file, why), file + ".bad") << why;
    EXPECT_EQ(text_of(file + ".bad"), "two");
    ASSERT_TRUE(put(file, "three"));
    // The name ending in .bad is taken by now, so the second file kept aside gets a number:
    // settings.json-2.bad.
    EXPECT_EQ(zkhost::keep_aside(file, why), file + "-2.bad") << why;
    // A temporary of a process that runs no more is swept; ours is kept.
    const std::string dead = file + ".999999999.1.tmp";
    const std::string mine = file + "." + std::to_string(zkhost::process_id()) + ".1.tmp";
    ASSERT_TRUE(zkhost::create_new_file(dead, "x", 1));
    ASSERT_TRUE(zkhost::create_new_file(mine, "x", 1));
    EXPECT_FALSE(zkhost::create_new_file(mine, "y", 1));
    EXPECT_EQ(errno, EEXIST);
    // The predicate is given the target's name without the temporary's ending and decides whose
    // leftovers may go. The result counts the files removed: the dead one only.
    EXPECT_EQ(zkhost::remove_stale_temporaries(folder, [](const std::string& n) { return n == "settings.json"; }), 1);
    // A size of -1 means there is no file, which keeps it apart from an empty one.
    EXPECT_EQ(zkhost::size_at(dead), -1);
    EXPECT_EQ(zkhost::size_at(mine), 1);
}

TEST_F(FilesSystems, FolderPastTheOldPathLimit) {
    std::string folder = dir;
    // Folders are made one level at a time, each name short enough by itself. From a length of
    // 100, the next level adds 30 characters and the digits 100, giving 133. Past 300, every path
    // used below it is beyond Windows' classic limit of 260.
    while (folder.size() < 300) {
        folder += "/a-folder-name-of-some-length-" + std::to_string(folder.size());
        ASSERT_TRUE(zkhost::private_subfolder(folder, true)) << folder;
    }
    every_operation(folder);
}

TEST_F(FilesSystems, FolderWithNonAsciiLetters) {
    const std::string folder = at("Zephra \xC3\x84\xC3\x96\xC3\x9C \xE6\x9D\xB1\xE4\xBA\xAC");
    ASSERT_TRUE(zkhost::private_subfolder(folder, true));
    every_operation(folder);
    // The name read back must match byte for byte; a detour through a system code page would
    // change it.
    EXPECT_EQ(names(), std::vector<std::string>{"Zephra \xC3\x84\xC3\x96\xC3\x9C \xE6\x9D\xB1\xE4\xBA\xAC"});
}

TEST_F(FilesSystems, NotUtf8FailsCleanlyOnWindows) {
    // The bytes FF and FE never occur in UTF-8, so this name has no faithful wide form on Windows.
    const std::string bad = at("bad-\xFF\xFE.json");
    if (windows) {
        EXPECT_FALSE(put(bad, "x"));
        EXPECT_EQ(zkhost::open_regular(bad), -1);
        // Nothing may appear under a name with substituted characters either.
        EXPECT_TRUE(names().empty());
    } else {
        EXPECT_TRUE(put(bad, "x"));  // POSIX names are bytes
    }
}

TEST_F(FilesSystems, NamesDifferingInCaseAreOneFileOnWindows) {
    ASSERT_TRUE(put(at("settings.json"), "lower"));
    ASSERT_TRUE(put(at("Settings.JSON"), "upper"));
    EXPECT_EQ(text_of(at("settings.json")), windows ? "upper" : "lower");
    // Only the number of files is checked, not which of the two spellings the surviving file
    // carries.
    EXPECT_EQ(names().size(), windows ? 1u : 2u);
}

TEST_F(FilesSystems, TheLockIsHeldAgainstASecondTakerWhoseKnockStillLands) {
    const std::string lock = at("running.lock");
    // Both a lock held elsewhere and a path that cannot be opened give -1; this flag tells the two
    // apart.
    bool held = false;
    const int first = zkhost::lock_file(lock, held);
    ASSERT_GE(first, 0);
    EXPECT_FALSE(held);
    // The second taker is in the same process, so the lock has to belong to the open file. A POSIX
    // record lock made with fcntl belongs to the whole process and would be granted again here.
    EXPECT_EQ(zkhost::lock_file(lock, held), -1);
    EXPECT_TRUE(held);
    // The knock is a byte appended by path without taking the lock. The holder sees it as growth
    // of the file through its own descriptor, so the lock must not block that write.
    const std::int64_t before = zkhost::file_size(first);
    ASSERT_TRUE(zkhost::append_to_file(lock, "+", 1)) << zkhost::error_text(errno);
    EXPECT_EQ(zkhost::file_size(first), before + 1);
    zkhost::unlock_file(first);
    const int again = zkhost::lock_file(lock, held);
    EXPECT_GE(again, 0);
    zkhost::unlock_file(again);
}

// A file where a folder should be is said as POSIX says it, on every
// system: Windows itself only calls the path missing.
TEST_F(FilesSystems, APathThroughAFileIsNotADirectory) {
    ASSERT_TRUE(put(at("file"), "x"));
    // In the second path the direct parent is missing and the file sits one level higher, so
    // looking at the direct parent alone would report a missing folder.
    for (const std::string& path : {at("file/x.json"), at("file/deeper/x.json")}) {
        SCOPED_TRACE(path);
        errno = 0;
        EXPECT_FALSE(put(path, "y"));
        EXPECT_EQ(errno, ENOTDIR) << zkhost::error_text(errno);
        errno = 0;
        EXPECT_FALSE(zkhost::create_new_file(path, "y", 1));
        EXPECT_EQ(errno, ENOTDIR) << zkhost::error_text(errno);
        bool held = false;
        errno = 0;
        EXPECT_EQ(zkhost::lock_file(path, held), -1);
        EXPECT_EQ(errno, ENOTDIR) << zkhost::error_text(errno);
        errno = 0;
        EXPECT_EQ(zkhost::open_regular(path), -1);
        EXPECT_EQ(errno, ENOTDIR) << zkhost::error_text(errno);
        errno = 0;
        EXPECT_FALSE(zkhost::make_folders(path));
        EXPECT_EQ(errno, ENOTDIR) << zkhost::error_text(errno);
    }
    errno = 0;
    EXPECT_FALSE(zkhost::make_folders(at("file")));
    EXPECT_EQ(errno, ENOTDIR) << "a file at the name itself";
    // A missing folder is still missing.
    errno = 0;
    EXPECT_FALSE(put(at("none/x.json"), "y"));
    EXPECT_EQ(errno, ENOENT) << zkhost::error_text(errno);
    // The refused calls left the file's content alone and put nothing beside it.
    EXPECT_EQ(text_of(at("file")), "x");
    EXPECT_EQ(names(), std::vector<std::string>{"file"});
}

// Folders are made whole, past the old 260-character limit too, and told
// apart from files in a listing, links followed.
TEST_F(FilesSystems, FoldersAreMadeListedAndToldApart) {
    std::string deep = dir;
    while (deep.size() < 300) deep += "/a folder of some length";
    // A trailing separator is accepted, and a folder that already exists counts as success, unlike
    // a file at the same name.
    ASSERT_TRUE(zkhost::make_folders(deep + "/")) << zkhost::error_text(errno);
    EXPECT_TRUE(zkhost::make_folders(deep)) << "already there";
    EXPECT_EQ(zkhost::kind_at(deep), zkhost::Kind::folder);
    ASSERT_TRUE(put(deep + "/file.bin", "12345"));
    EXPECT_EQ(zkhost::kind_at(deep + "/file.bin"), zkhost::Kind::file);
    EXPECT_EQ(zkhost::kind_at(deep + "/none"), zkhost::Kind::none);
    EXPECT_FALSE(zkhost::exists_at(deep + "/none"));
    ASSERT_TRUE(zkhost::make_folders(deep + "/sub"));
    std::string why;
    // Where folder links cannot be made, the test goes on and the expected list below leaves the
    // link out.
    const bool links =
        zkhost::test::folder_links(why) && zkhost::test::make_folder_link(deep + "/sub", deep + "/link", why);
    std::vector<zkhost::FolderEntry> entries;
    ASSERT_TRUE(zkhost::list_folder(deep, entries)) << zkhost::error_text(errno);
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    std::vector<std::string> listed;
    for (const zkhost::FolderEntry& e : entries) {
        listed.push_back(e.name);
        if (e.name == "file.bin") {
            EXPECT_EQ(e.kind, zkhost::Kind::file);
            EXPECT_EQ(e.size, 5);
        } else {
            // This covers the link as well as the plain subfolder: a link to a folder is listed as
            // a folder.
            EXPECT_EQ(e.kind, zkhost::Kind::folder) << e.name;
        }
    }
    const std::vector<std::string> want =
        links ? std::vector<std::string>{"file.bin", "link", "sub"} : std::vector<std::string>{"file.bin", "sub"};
    EXPECT_EQ(listed, want);
    errno = 0;
    EXPECT_FALSE(zkhost::list_folder(deep + "/none", entries));
    EXPECT_EQ(errno, ENOENT);
    std::string removed;
    // Removing the topmost folder takes the whole chain with it. A failure is reported here, while
    // TearDown would ignore it.
    EXPECT_TRUE(zkhost::test::remove_tree(dir + "/a folder of some length", removed)) << removed;
}

TEST_F(FilesSystems, OnePlaceSpeltTwice) {
    // Doubled separators, dots and a trailing separator make no difference on any system; letter
    // case and backslashes are forgiven only on Windows. An empty path is not the same place as a
    // real one.
    struct Case {
        const char* a;
        const char* b;
        bool posix, windows;
    } cases[] = {
        {"/x/roms/set.zip", "/x/roms/set.zip", true, true},
        {"/x/roms/", "/x/roms", true, true},
        {"/x//roms/./set.zip", "/x/roms/set.zip", true, true},
        {"/x/a/../roms", "/x/roms", true, true},
        {"/x/roms/set.zip", "/x/roms/other.zip", false, false},
        {"/x/Roms/SET.zip", "/x/roms/set.zip", false, true},
        {"C:\\Games\\set.zip", "c:/games/set.zip", false, true},
        {"C:\\Games\\", "C:/Games", false, true},
        {"/x/roms", "", false, false},
    };
    for (const Case& c : cases) {
        // The bare name is the constant for this system, the member is the row's expected answer.
        // Both orders are tried because the comparison must be symmetric.
        EXPECT_EQ(zkhost::same_place(c.a, c.b), windows ? c.windows : c.posix) << c.a << " | " << c.b;
        EXPECT_EQ(zkhost::same_place(c.b, c.a), windows ? c.windows : c.posix) << c.b << " | " << c.a;
    }
}

// A relative path is made absolute against the current folder, "." and ".."
// taken out as text; an absolute one stays as it is spelt.
TEST_F(FilesSystems, ARelativePathIsMadeAbsoluteHere) {
    // The destructor puts the current folder back however the test ends. It runs before TearDown,
    // which on Windows could not remove a folder that is still the current one.
    struct Cwd {
        const std::filesystem::path was = std::filesystem::current_path();
        ~Cwd() { std::filesystem::current_path(was); }
    } cwd;
    std::filesystem::current_path(zkhost::to_path(dir));
    const struct {
        std::string path, place;
    } cases[] = {
        {"sets/set.zip", dir + "/sets/set.zip"},
        {"./sets/../sets/set.zip", dir + "/sets/set.zip"},
        {"set folder/", dir + "/set folder/"},
    };
    for (const auto& c : cases) {
        const std::string whole = zkhost::absolute_path(c.path);
        EXPECT_TRUE(zkhost::to_path(whole).is_absolute()) << c.path << " -> " << whole;
        EXPECT_TRUE(zkhost::same_place(whole, c.place)) << c.path << " -> " << whole;
        // same_place itself sees through dots, so the check above would pass with them left in;
        // only a look at each part shows they were taken out.
        for (const std::filesystem::path& part : zkhost::to_path(whole))
            EXPECT_TRUE(part != "." && part != "..") << whole;
    }
    // The empty path comes back empty instead of becoming the current folder, and absolute paths
    // keep their dot or doubled separator.
    for (const std::string& spelt : {std::string(), dir + "/other/./set.zip", dir + "//other/set.zip"})
        EXPECT_EQ(zkhost::absolute_path(spelt), spelt);
}

// Every spelling of one place resolves to one path (links followed, on
// Windows either separator and any case too), a trailing separator kept;
// a path to nothing stays as it is, and removal takes a file, never a folder.
TEST_F(FilesSystems, EverySpellingOfOnePlaceResolvesAlike) {
    std::filesystem::create_directories(zkhost::to_path(at("inner")));
    ASSERT_TRUE(put(at("inner/file"), "x"));
    // The reference is itself resolved, because the temporary folder may lie behind a link and
    // then differ from its spelling in dir.
    const std::string real = zkhost::resolved_path(at("inner"));
    EXPECT_NE(real, "");
    std::vector<std::string> spellings = {dir + "//inner", dir + "/./inner", dir + "/inner/../inner"};
    if (windows) {
        std::string back = at("INNER");
        for (char& c : back)
            if (c == '/') c = '\\';
        spellings.push_back(back);
    }
    std::string why;
    if (zkhost::test::folder_links(why) && zkhost::test::make_folder_link(at("inner"), at("link"), why))
        spellings.push_back(at("link"));
    for (const std::string& s : spellings) EXPECT_EQ(zkhost::resolved_path(s), real) << s;
    // The kept trailing separator comes back in the system's own form, although it was given as a
    // forward slash.
    EXPECT_EQ(zkhost::resolved_path(at("inner/")), real + (windows ? "\\" : "/"));
    EXPECT_EQ(zkhost::resolved_path(at("nothing/here")), at("nothing/here"));
    EXPECT_FALSE(zkhost::remove_file(at("inner")));
    EXPECT_TRUE(zkhost::remove_file(at("inner/file")));
    EXPECT_EQ(zkhost::size_at(at("inner/file")), -1);
    EXPECT_FALSE(zkhost::remove_file(at("inner/file")));
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(FilesSystems, SeparatorsAndDrives) {
    EXPECT_TRUE(zkhost::is_separator('/'));
    // On POSIX a backslash is an ordinary character in a file name, so splitting a path there
    // would cut names in two.
    EXPECT_EQ(zkhost::is_separator('\\'), windows);
    const std::vector<std::string> drives = zkhost::drive_roots();
    if (windows) {
        ASSERT_FALSE(drives.empty());
        EXPECT_NE(std::find(drives.begin(), drives.end(), "C:\\"), drives.end());
        EXPECT_TRUE(std::is_sorted(drives.begin(), drives.end()));
    } else {
        EXPECT_TRUE(drives.empty());
    }
    const std::string name = "Zephra \xC3\x84\xC3\x96\xC3\x9C \xE6\x9D\xB1\xE4\xBA\xAC.zip";
    // Text to path and back must lose nothing, which on Windows means a conversion to wide
    // characters and back.
    EXPECT_EQ(zkhost::path_text(zkhost::to_path(name)), name);
}

}  // namespace
