// Paths, probes, whole-file reading, the atomic write, blobs, PNG export and
// folder listings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "frontend/frontend.h"
#include "host/files.h"
#include "host/paths.h"
#include "host/process.h"
#include "host/testing.h"
#include "tests/common/frontend_env.h"
#include "tests/common/png_read.h"
#include "tests/common/env_guard.h"
#include "tests/frontend/alloc_probe.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Checks the lv and zkhost helpers against real files in scratch folders and against environment
// values set per test. Fixtures go to disk through spit and come back through slurp, both plain
// binary streams, so a fault in the helpers under test cannot hide itself. Many tests are tables
// of cases run by one loop, with the case named in the failure text. Where Windows has other
// rules, a test branches or skips its remainder, so the order of checks inside a test matters.
std::string slurp(const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// The temporary stream closes at the end of the statement, so the bytes are in the file before the
// caller reads it. Existing contents are replaced.
void spit(const std::string& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

TEST(Text, FormatClampAndEasing) {
    // The two parts make 3000 characters, and format cuts the result to 2047 without failing.
    std::string big = lv::format("%s%s", std::string(2000, 'a').c_str(), std::string(1000, 'b').c_str());
    EXPECT_EQ(big.size(), 2047u);
    // The a's end at index 1999, so ten characters from 1990 are a's and the next ten are b's: the
    // cut loses the tail and leaves the seam intact.
    EXPECT_EQ(big.substr(1990, 20), std::string(10, 'a') + std::string(10, 'b'));
    EXPECT_EQ(lv::format("%d-%s", 7, "x"), "7-x");
    // 1 - (1 - 0.5)^3 = 0.875.
    EXPECT_DOUBLE_EQ(lv::ease_out_cubic(0.5), 0.875);
    // The input is held to 0..1 first: the bare cubic would give -7 for -1 and 2 for 2.
    EXPECT_DOUBLE_EQ(lv::ease_out_cubic(-1), 0);
    EXPECT_DOUBLE_EQ(lv::ease_out_cubic(2), 1);
    EXPECT_DOUBLE_EQ(lv::clamp(5, 0, 1), 1);
    EXPECT_DOUBLE_EQ(lv::clamp(-1, 0, 1), 0);
    EXPECT_DOUBLE_EQ(lv::clamp(0.25, 0, 1), 0.25);
    // The fraction is dropped toward zero, so -3.9 gives -3 and not -4.
    EXPECT_EQ(lv::clamp_to_int(-3.9), -3);
    // Converting a double beyond int's range is undefined in C++, so huge values must stop at the
    // limits and NaN must become 0.
    EXPECT_EQ(lv::clamp_to_int(1e300), 2147483647);
    // Written as a subtraction because 2147483648 does not fit an int, so its negation would not
    // have type int.
    EXPECT_EQ(lv::clamp_to_int(-1e300), -2147483647 - 1);
    EXPECT_EQ(lv::clamp_to_int(std::nan("")), 0);
    // One full stop, also after a sentence that already has its own.
    EXPECT_EQ(lv::sentence("needs a.zip"), "needs a.zip.");
    EXPECT_EQ(lv::sentence("needs a.zip beside it."), "needs a.zip beside it.");
    EXPECT_EQ(lv::sentence(""), ".");
}

TEST(Environment, HomeFolderProbe) {
    EnvGuard env;
    env.set("HOME", nullptr);
    env.set("USERPROFILE", "/u/profile");
    EXPECT_EQ(lv::home_dir(), "/u/profile");
    env.set("USERPROFILE", nullptr);
    // With neither variable set the answer is the current folder, not an empty string.
    EXPECT_EQ(lv::home_dir(), ".");
    env.set("HOME", "/h");
    env.set("USERPROFILE", "/u/profile");
    // HOME wins when both are set.
    EXPECT_EQ(lv::home_dir(), "/h");
}

// The data folder is always absolute: a start from another folder finds the
// same files, and a folder the program chose itself is flagged to be said.
TEST(Environment, DataFolderIsNeverRelative) {
    const std::string root = frontend_env::scratch();
    if (zkhost::test::windows()) {
        // %APPDATA% when it is absolute; otherwise the system's own Roaming
        // folder, which no test may touch.
        EnvGuard env;
        env.set("APPDATA", (root + "/x").c_str());
        // Starts at the value not expected, so the check below fails if data_dir leaves the flag
        // unwritten.
        bool fallback = true;
        const std::string data = lv::data_dir("zk", &fallback);
        // Compared as paths, since the text may mix both kinds of separator on Windows.
        EXPECT_EQ(lv::to_path(data), lv::to_path(root + "/x/Lumivane/zk/")) << data;
        EXPECT_TRUE(zkhost::is_separator(data.back())) << data;
        EXPECT_FALSE(fallback);
        EXPECT_TRUE(lv::is_directory(data));
        // The skip also returns from the test, so the table below does not run on Windows.
        GTEST_SKIP() << "XDG_DATA_HOME, HOME and the account's home are POSIX rules";
    }
    // A plain file cannot hold children, so a path below it such as /file/x cannot be created,
    // whatever the user's rights.
    const std::string blocked = root + "/file";
    std::ofstream(blocked) << "x";
    // Static because account_home is a plain function pointer: the lambda assigned to it below
    // cannot capture a local.
    static std::string account;
    account = root + "/account";
    // The hook is global and outlives this test, so its old value is kept for the end.
    auto* const was = lv::account_home;
    struct Case {
        const char* name;
        const char* xdg;
        const char* home;
        // Whether the account lookup yields a folder; if not, it returns an empty string.
        bool account;
        std::string expect;
        // True where neither variable gave a usable folder. HOME set to "rel", for example, is
        // passed over, the account's folder is taken, and the flag is set.
        bool fallback;
    } cases[] = {
        {"XDG_DATA_HOME", "/x", nullptr, false, root + "/x/Lumivane/zk/", false},
        {"relative XDG_DATA_HOME ignored", "rel", "/h", false, root + "/h/.local/share/Lumivane/zk/", false},
        {"no HOME", nullptr, nullptr, true, account + "/.local/share/Lumivane/zk/", true},
        {"relative HOME", nullptr, "rel", true, account + "/.local/share/Lumivane/zk/", true},
        {"unwritable XDG_DATA_HOME", "/file/x", nullptr, true, account + "/.local/share/Lumivane/zk/", true},
        {"no home at all", "/file/x", "/file/h", false,
         root + "/tmp/Lumivane-" + std::to_string(zkhost::test::user_id()) + "/zk/", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EnvGuard env;
        // A value starting with a slash is moved below the scratch folder, so "/x" becomes root +
        // "/x". "rel" stays relative, as its case needs.
        const std::string xdg = c.xdg && c.xdg[0] == '/' ? root + c.xdg : c.xdg ? c.xdg : "";
        const std::string home = c.home && c.home[0] == '/' ? root + c.home : c.home ? c.home : "";
        // Null unsets the variable, which is a different case from an empty value.
        env.set("XDG_DATA_HOME", c.xdg ? xdg.c_str() : nullptr);
        env.set("HOME", c.home ? home.c_str() : nullptr);
        const std::string tmp = root + "/tmp";
        env.set("TMPDIR", tmp.c_str());
        // The last case ends up in TMPDIR, so that folder has to exist before data_dir runs.
        std::filesystem::create_directories(tmp);
        lv::account_home = c.account ? [] { return account; } : [] { return std::string(); };
        // Starts as the opposite of the expected answer, so a flag left unwritten shows up.
        bool fallback = !c.fallback;
        EXPECT_EQ(lv::data_dir("zk", &fallback), c.expect);
        EXPECT_EQ(fallback, c.fallback);
        // data_dir creates the folder it names, not just the text of its path.
        EXPECT_TRUE(lv::is_directory(c.expect));
    }
    lv::account_home = was;
}

TEST(Environment, SteamDeckAndGamescopeProbes) {
    // The two probes read their variables differently. The deck probe looks at the value: "1" and
    // "10" count, "0" and empty do not. The gamescope probe looks at presence: an empty display
    // name or a "0" still counts.
    struct Case {
        const char* deck;
        const char* wayland;
        const char* ui;
        bool is_deck, is_gamescope;
    } cases[] = {
        {"1", nullptr, nullptr, true, false},      {"10", nullptr, nullptr, true, false},
        {"0", nullptr, nullptr, false, false},     {"", nullptr, nullptr, false, false},
        {nullptr, "", nullptr, false, true},       {nullptr, nullptr, "0", false, true},
        {nullptr, nullptr, nullptr, false, false},
    };
    for (const Case& c : cases) {
        // A guard for each case, so its destructor undoes one row before the next begins.
        EnvGuard env;
        env.set("SteamDeck", c.deck);
        env.set("GAMESCOPE_WAYLAND_DISPLAY", c.wayland);
        env.set("SteamGamepadUI", c.ui);
        EXPECT_EQ(lv::is_steam_deck(), c.is_deck) << (c.deck ? c.deck : "(unset)");
        EXPECT_EQ(lv::is_gamescope_session(), c.is_gamescope);
    }
}

TEST(Environment, FoldersAndTimeStamps) {
    std::string base = lv::base_dir();
    // Callers append a file name directly, as the next check does, so the separator must be there.
    EXPECT_TRUE(zkhost::is_separator(base.back())) << base;
    EXPECT_TRUE(lv::is_regular_file(base + (zkhost::test::windows() ? "frontend_tests.exe" : "frontend_tests")));
    // The data folder lies below the test's XDG_DATA_HOME (%APPDATA% on
    // Windows), never a real one.
    std::string data = lv::data_dir("zk_files_test");
    if (zkhost::test::windows()) {
        EXPECT_EQ(lv::to_path(data), lv::to_path(zkhost::env_or("APPDATA") + "/Lumivane/zk_files_test/")) << data;
        EXPECT_TRUE(zkhost::is_separator(data.back())) << data;
    } else {
        EXPECT_EQ(data, zkhost::env_or("XDG_DATA_HOME") + "/Lumivane/zk_files_test/");
    }
    EXPECT_TRUE(lv::is_directory(data));
    std::string d = lv::timestamp_display(), f = lv::timestamp_filename();
    // Sixteen characters, with a dash after the year and a colon at index 13, fit a date and a
    // time to the minute. The size is asserted first because the indexing below relies on it.
    ASSERT_EQ(d.size(), 16u);
    EXPECT_EQ(d[4], '-');
    EXPECT_EQ(d[13], ':');
    // Eight digits, a dash and six digits: no colon, which Windows file names do not allow.
    ASSERT_EQ(f.size(), 15u);
    EXPECT_EQ(f[8], '-');
    // The texts come from two separate calls, between which the minute may turn, so just the year
    // is compared.
    EXPECT_EQ(f.substr(0, 4), d.substr(0, 4));
}

TEST(Paths, FollowTheFilesystemLibrary) {
    struct Case {
        const char* path;
        const char* filename;
        const char* parent;
        // Null means that Windows gives the same name as elsewhere.
        const char* windows_filename = nullptr;  // where Windows differs
    } cases[] = {
        {"/games/set.zip", "set.zip", "/games"},
        {"a/b/", "", "a/b"},
        {"/", "", "/"},
        {"name", "name", ""},
        {"", "", ""},
        // Windows names are UTF-16: there, bytes that are not UTF-8 stand as
        // U+FFFD, naming no file of the user's, and never end the program.
        {"/games/\xff\xfe.zip", "\xff\xfe.zip", "/games", "\xef\xbf\xbd\xef\xbf\xbd.zip"},
        {"/games/\xc3\xbf\xc3\xbe.zip", "\xc3\xbf\xc3\xbe.zip", "/games"},
    };
    for (const Case& c : cases) {
        const char* filename = zkhost::test::windows() && c.windows_filename ? c.windows_filename : c.filename;
        EXPECT_EQ(lv::path_filename(c.path), filename) << c.path;
        EXPECT_EQ(lv::path_parent(c.path), c.parent) << c.path;
    }
    // An absolute second part replaces the first, a separator is added just where one is lacking,
    // and an empty second part leaves a trailing separator.
    struct Join {
        const char* a;
        const char* b;
        const char* joined;
    } joins[] = {
        {"a", "/x", "/x"},
        {"", "x", "x"},
        {"dir/", "x", "dir/x"},
        {"dir", "x", "dir/x"},
        {"dir", "", "dir/"},
        {"/", "x", "/x"},
        {"a/b", "c/d.json", "a/b/c/d.json"},
    };
    for (const Join& j : joins) {
        const std::string joined = lv::path_join(j.a, j.b);
        // Windows joins with its own separator, "/" and "\\" being one there.
        if (zkhost::test::windows())
            EXPECT_EQ(lv::to_path(joined), lv::to_path(j.joined)) << j.a << " + " << j.b << ": " << joined;
        else
            EXPECT_EQ(joined, j.joined) << j.a << " + " << j.b;
    }
}

TEST(Paths, FolderProbesAndCreation) {
    std::string dir = frontend_env::scratch();
    std::string file = dir + "/plain";
    spit(file, "x");
    EXPECT_TRUE(lv::is_directory(dir));
    EXPECT_FALSE(lv::is_regular_file(dir));
    EXPECT_TRUE(lv::is_regular_file(file));
    EXPECT_FALSE(lv::is_directory(file));
    EXPECT_FALSE(lv::is_directory(dir + "/missing"));
    // A folder that already exists counts as success, so callers need not probe first.
    EXPECT_TRUE(lv::make_directories(dir));
    EXPECT_TRUE(lv::make_directories(dir + "/a/b/c"));
    EXPECT_TRUE(lv::is_directory(dir + "/a/b/c"));
    std::string why;
    // A plain file stands where a parent folder is needed, so creation must fail and fill in the
    // reason.
    EXPECT_FALSE(lv::make_directories(file + "/sub", &why));
    EXPECT_FALSE(why.empty()) << "the system says why";
    // The link check comes last because the skip leaves the test; the checks above have run by
    // then.
    if (!zkhost::test::folder_links(why)) GTEST_SKIP() << "no folder links here: " << why;
    ASSERT_TRUE(zkhost::test::make_folder_link(dir + "/a", dir + "/link", why)) << why;
    EXPECT_TRUE(lv::is_directory(dir + "/link"));
}

TEST(Files, ReadFileTakesOnlyRegularFiles) {
    std::string dir = frontend_env::scratch();
    std::string file = dir + "/data.bin";
    // The length is given because the text holds a NUL, at which a plain C string would end. The
    // line break pair shows that nothing is translated.
    std::string text("a\0b\r\nc", 6);
    spit(file, text);
    // A FIFO, or on Windows a reserved device name: neither is read nor waited on.
    std::string why, special = dir + "/NUL.bin";
    if (!zkhost::test::windows()) {
        special = dir + "/fifo";
        ASSERT_TRUE(zkhost::test::make_fifo(special, why)) << why;
    }
    // Marker contents: a refused read must leave the caller's buffer as it was.
    Bytes out{9, 9};
    for (std::string bad : {dir, special, dir + "/missing", zkhost::test::null_device()}) {
        EXPECT_FALSE(lv::read_file(bad, out)) << bad;
        EXPECT_EQ(out, (Bytes{9, 9})) << bad;
    }
    ASSERT_TRUE(lv::read_file(file, out));
    EXPECT_EQ(std::string(out.begin(), out.end()), text);
    // An empty file is a success, and it must clear the six bytes left from the read before.
    spit(file, "");
    ASSERT_TRUE(lv::read_file(file, out));
    EXPECT_TRUE(out.empty());
}

// A whole file is read into one buffer of its size: finding its end copies
// nothing, whatever its size, and a file at the cap or under it is whole.
TEST(Files, AWholeReadTakesOneBufferOfTheFilesSize) {
    const std::string file = frontend_env::scratch() + "/big.bin";
    // 3145733 bytes, an odd size that a buffer growing by doubling or in whole blocks would not
    // match.
    std::string text(3 * 1024 * 1024 + 5, 'x');
    // Different first and last bytes make a shifted or shortened read visible.
    text[0] = 'a';
    text.back() = 'z';
    spit(file, text);
    // The first cap equals the size, which must still pass. The second is the largest size_t,
    // where a cap + 1 would wrap to 0.
    for (const std::size_t cap : {text.size(), std::numeric_limits<std::size_t>::max()}) {
        Bytes out;
        AllocProbe probe;
        ASSERT_TRUE(zkhost::read_file_within(file, out, cap).ok());
        // Equality rules out even one spare byte for detecting the end of the file.
        EXPECT_EQ(probe.largest(), text.size());
        EXPECT_TRUE(std::equal(out.begin(), out.end(), text.begin(), text.end()));
    }
    Bytes out;
    // One byte over the cap is refused with its own status, not cut to fit.
    EXPECT_EQ(zkhost::read_file_within(file, out, text.size() - 1).status, zkhost::ReadStatus::too_large);
}

TEST(Files, AtomicWriteReplacesOrLeavesTheTarget) {
    std::string dir = frontend_env::scratch();
    std::string file = dir + "/settings.json";
    spit(file, "old contents");
    ASSERT_TRUE(lv::write_file_atomic(file, "new", 3));
    EXPECT_EQ(slurp(file), "new");
    // A successful write leaves no temporary file at this name.
    EXPECT_FALSE(lv::is_regular_file(file + ".tmp"));

    // A missing parent folder is an error; the write does not create it.
    EXPECT_FALSE(lv::write_file_atomic(dir + "/missing/file", "x", 1));
    EXPECT_FALSE(lv::is_directory(dir + "/missing"));

    // A folder in the way: the write fails and the folder stays.
    lv::make_directories(dir + "/taken");
    EXPECT_FALSE(lv::write_file_atomic(dir + "/taken", "x", 1));
    EXPECT_TRUE(lv::is_directory(dir + "/taken"));

    // What another writer of the same file has under way, at the fixed name
    // of earlier versions or at one of its own, stays: every write has a
    // new file of its own.
    const std::string theirs[] = {file + ".tmp", file + "." + std::to_string(zkhost::process_id() + 1) + ".0.tmp"};
    for (const std::string& t : theirs) spit(t, "another writer's");
    // Zero bytes is a valid write: the target becomes an empty file instead of keeping "new".
    ASSERT_TRUE(lv::write_file_atomic(file, "", 0));
    EXPECT_EQ(slurp(file), "");
    for (const std::string& t : theirs) EXPECT_EQ(slurp(t), "another writer's") << t;
    for (const std::string& t : theirs) std::filesystem::remove(t);

    // Names are bytes: a folder whose name is not UTF-8 works like any other.
    // Windows names are UTF-16, where no such name exists: there, one beyond ASCII.
    std::string odd = dir + (zkhost::test::windows() ? "/caf\xc3\xa9-\xc3\xbf" : "/caf\xe9-\xff");
    ASSERT_TRUE(lv::make_directories(odd));
    ASSERT_TRUE(lv::write_file_atomic(odd + "/x.bin", "abc", 3));
    Bytes back;
    ASSERT_TRUE(lv::read_file(odd + "/x.bin", back));
    EXPECT_EQ(back, (Bytes{'a', 'b', 'c'}));
}

// Every seventh byte is the top byte of a generator step and the others are i / 64, which repeats
// in runs. The data therefore compresses, but not to almost nothing, and is the same on each run.
Bytes sample_bytes(std::size_t n) {
    Bytes b(n);
    std::uint32_t x = 12345;
    for (std::size_t i = 0; i < n; ++i) {
        // Unsigned arithmetic wraps at 2^32 by definition, so the sequence does not vary by
        // platform.
        x = x * 1103515245u + 12345u;
        b[i] = (i % 7 == 0) ? static_cast<std::uint8_t>(x >> 24) : static_cast<std::uint8_t>(i / 64);
    }
    return b;
}

TEST(Blobs, RoundTripAtBothLevels) {
    for (int level : {1, 6})
        for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{100000}}) {
            Bytes data = sample_bytes(n);
            Bytes blob = lv::compress_blob(data, level);
            // Four bytes of length and the two-byte zlib header are the least there can be, even
            // for no data. The reads below depend on it.
            ASSERT_GE(blob.size(), 6u);
            // The length is stored low byte first: 100000 is 0x186A0, so the blob starts A0 86 01
            // 00.
            EXPECT_EQ(blob[0] | blob[1] << 8 | blob[2] << 16 | blob[3] << 24, static_cast<int>(n));
            EXPECT_EQ(blob[4], 0x78) << "zlib header";
            // Old contents must be replaced, which matters most for n = 0, where the result is
            // empty.
            Bytes back{1, 2, 3};
            ASSERT_TRUE(lv::decompress_blob(blob.data(), blob.size(), back)) << level << " " << n;
            EXPECT_EQ(back, data);
        }
}

// Rewrites the stated length, low byte first, and leaves the stream alone, so the two disagree.
// 5001 is 0x1389 and is stored as 89 13 00 00.
void set_length(Bytes& blob, std::uint32_t n) {
    for (int i = 0; i < 4; ++i) blob[i] = static_cast<std::uint8_t>(n >> (8 * i));
}

TEST(Blobs, RefusesMalformedBlobs) {
    const Bytes data = sample_bytes(5000);
    const Bytes good = lv::compress_blob(data, 6);
    struct Case {
        const char* name;
        Bytes blob;
    };
    std::vector<Case> cases;
    cases.push_back({"three bytes", Bytes(good.begin(), good.begin() + 3)});
    // The last byte belongs to the checksum that ends a zlib stream, so the data could be complete
    // and the blob must still be refused.
    cases.push_back({"last byte removed", Bytes(good.begin(), good.end() - 1)});
    Bytes b = good;
    // The stream yields 5000 bytes: this claims one too many, and 4999 below one too few. Both
    // must fail.
    set_length(b, 5001);
    cases.push_back({"length one more", b});
    set_length(b, 4999);
    cases.push_back({"length one less", b});
    // 256 MiB plus one byte.
    set_length(b, 0x10000001);
    cases.push_back({"length past 256 MiB", b});
    set_length(b, 0xFFFFFFFF);
    cases.push_back({"length near 2^32", b});
    // Takes the true length back, so the next case fails for its damaged stream alone.
    b = good;
    // XOR with a nonzero value is sure to change the byte.
    b[good.size() / 2] ^= 0x55;
    cases.push_back({"damaged stream", b});
    cases.push_back({"header only", Bytes(good.begin(), good.begin() + 4)});
    for (const Case& c : cases) {
        Bytes out;
        EXPECT_FALSE(lv::decompress_blob(c.blob.data(), c.blob.size(), out)) << c.name;
        // 5001 is the largest length stated by a case that is not absurd. The two huge ones must
        // be refused before the output is sized from them.
        EXPECT_LE(out.size(), 5001u) << c.name << ": nothing allocated past the stated size";
    }
    Bytes out;
    EXPECT_FALSE(lv::decompress_blob(nullptr, 0, out));
    // A caller's own cap is checked against the stated length first.
    EXPECT_FALSE(lv::decompress_blob(good.data(), good.size(), out, 4999));
    EXPECT_TRUE(out.empty());
    // A cap equal to the stated length is enough.
    EXPECT_TRUE(lv::decompress_blob(good.data(), good.size(), out, 5000));
}

TEST(Png, DecodesBackToTheSourcePixels) {
    std::string dir = frontend_env::scratch();
    // Pixels are 0xRRGGBB: one red, one blue. Swapped channels would exchange them.
    const std::uint32_t two[] = {0xFF0000, 0x0000FF};
    ASSERT_TRUE(lv::write_png_rgb(dir + "/rb.png", two, 2, 1, 2));
    png_read::Picture p;
    ASSERT_TRUE(png_read::decode(slurp(dir + "/rb.png"), p));
    EXPECT_EQ(p.w, 2);
    EXPECT_EQ(p.h, 1);
    EXPECT_EQ(p.channels, 3) << "8-bit RGB without alpha";
    EXPECT_EQ(std::vector<int>(p.px.begin(), p.px.end()), (std::vector<int>{255, 0, 0, 0, 0, 255}));

    // Rows are read at the pitch, top row first, top byte ignored.
    const std::uint32_t grid[] = {0xAA102030, 0x405060, 0xDEAD, 0x708090, 0xA0B0C0, 0xBEEF};
    ASSERT_TRUE(lv::write_png_rgb(dir + "/grid.png", grid, 2, 2, 3));
    ASSERT_TRUE(png_read::decode(slurp(dir + "/grid.png"), p, 3));
    EXPECT_EQ(std::vector<int>(p.px.begin(), p.px.end()),
              (std::vector<int>{0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90, 0xA0, 0xB0, 0xC0}));

    EXPECT_FALSE(lv::write_png_rgb(dir + "/missing/x.png", two, 2, 1, 2));
    // A picture without width is refused.
    EXPECT_FALSE(lv::write_png_rgb(dir + "/empty.png", two, 0, 1, 0));
}

// Keeps the order of the list, so comparing names checks sorting as well as filtering.
std::vector<std::string> names(const std::vector<lv::DirEntry>& list) {
    std::vector<std::string> out;
    for (const auto& e : list) out.push_back(e.name);
    return out;
}

TEST(Listing, SortsFoldersFirstAndFiltersExtensions) {
    std::string dir = frontend_env::scratch();
    // Mixed case shows that sorting ignores it: by bytes, Zeta would come before alpha. The dot
    // names here and below are expected in no listing.
    for (const char* d : {"alpha", "Zeta", ".git"}) lv::make_directories(dir + "/" + d);
    // The odd names test what an extension is: "zip" has none, "set." has just a dot, and
    // "set.tar.zip" counts by its last part.
    for (const char* f : {"B.zip", "a.zip", "notes.txt", ".hidden.zip", "GAME.ZIP", "set.tar.zip", "zip", "set."})
        spit(dir + "/" + f, "12345");
    // Windows drops a name's last dot.
    const std::string set_dot = zkhost::test::windows() ? "set" : "set.";
    // Without links (Wine) the listing is checked without them.
    std::string why;
    const bool links = zkhost::test::folder_links(why) && zkhost::test::file_links(why);
    if (links) {
        ASSERT_TRUE(zkhost::test::make_folder_link(dir + "/alpha", dir + "/link", why)) << why;
        // The target is never created, so the link dangles.
        ASSERT_TRUE(zkhost::test::make_file_link(dir + "/gone", dir + "/dangling.zip", why)) << why;
    }

    // Filters apply to files; folders stay in each listing. A file's extension is lowered before
    // comparing but the filter is not, so ".zip" finds GAME.ZIP while ".ZIP" finds nothing. An
    // empty filter lets every visible file through.
    struct Case {
        std::vector<std::string> ext;
        std::vector<std::string> expect;
    } cases[] = {
        {{".zip"}, {"alpha", "link", "Zeta", "a.zip", "B.zip", "GAME.ZIP", "set.tar.zip"}},
        {{".ZIP"}, {"alpha", "link", "Zeta"}},
        {{}, {"alpha", "link", "Zeta", "a.zip", "B.zip", "GAME.ZIP", "notes.txt", set_dot, "set.tar.zip", "zip"}},
        {{".txt", ".zip"}, {"alpha", "link", "Zeta", "a.zip", "B.zip", "GAME.ZIP", "notes.txt", "set.tar.zip"}},
    };
    for (Case& c : cases) {
        // "link" stands second in each expected list, so index 1 is the one to drop.
        if (!links) c.expect.erase(c.expect.begin() + 1);
        auto list = lv::list_directory(dir, c.ext);
        auto got = names(list);
        // The dangling link has no readable size; it is listed as a file of all-ones size.
        auto it = std::find(got.begin(), got.end(), "dangling.zip");
        if (it != got.end()) {
            // got and list still run in parallel here, so the position found in one serves for the
            // other. The erase below ends that.
            EXPECT_EQ(list[it - got.begin()].size, ~std::uint64_t{0});
            got.erase(it);
        }
        EXPECT_EQ(got, c.expect);
    }
    auto list = lv::list_directory(dir, {".zip"});
    EXPECT_TRUE(list[0].is_dir);
    EXPECT_EQ(list[0].size, 0u);
    EXPECT_EQ(list[0].path, lv::path_join(dir, "alpha"));
    EXPECT_TRUE(list[1].is_dir) << "a link to a folder counts as a folder";
    // Three folders come first, so this is a.zip; without links it is B.zip. Both hold the five
    // bytes "12345".
    EXPECT_EQ(list[3].size, 5u);
    // A folder that cannot be listed, whether missing or really a file, gives an empty list.
    EXPECT_TRUE(lv::list_directory(dir + "/missing", {}).empty());
    EXPECT_TRUE(lv::list_directory(dir + "/notes.txt", {}).empty());

    // A name that is not UTF-8 is listed with its bytes and its path works.
    // Windows names are UTF-16, where no such name exists: there, one beyond
    // ASCII is listed as its UTF-8.
    const std::string odd_name = zkhost::test::windows() ? "caf\xc3\xa9.zip" : "caf\xe9.zip";
    std::string odd = dir + "/sub";
    lv::make_directories(odd);
    ASSERT_TRUE(lv::write_file_atomic(odd + "/" + odd_name, "1", 1));
    auto sub = lv::list_directory(odd, {".zip"});
    ASSERT_EQ(sub.size(), 1u);
    EXPECT_EQ(sub[0].name, odd_name);
    EXPECT_TRUE(lv::is_regular_file(sub[0].path));
}

TEST(Listing, BrowserPlacesStartAtHome) {
    EnvGuard env;
    env.set("HOME", "/home/tester");
    // USER is replaced too, so the list does not depend on who runs the tests.
    env.set("USER", "zk-nobody-here");
    auto places = lv::browser_places();
    ASSERT_GE(places.size(), 3u);
    // The home folder is listed without being checked: nothing here creates /home/tester.
    EXPECT_EQ(places[0], "/home/tester");
    EXPECT_EQ(lv::to_path(places[1]), lv::to_path("/home/tester/Downloads"));
    if (zkhost::test::windows()) {
        // Then the drives' roots, in letter order, the system's own among them.
        const std::vector<std::string> roots(places.begin() + 2, places.end());
        for (const std::string& r : roots) {
            // A root is exactly a capital letter, a colon and a backslash.
            EXPECT_TRUE(r.size() == 3 && r[0] >= 'A' && r[0] <= 'Z' && r.substr(1) == ":\\") << r;
            EXPECT_TRUE(lv::is_directory(r)) << r;
        }
        // The roots differ just in their first letter, so text order is letter order.
        EXPECT_TRUE(std::is_sorted(roots.begin(), roots.end()));
        EXPECT_NE(std::find(roots.begin(), roots.end(), "C:\\"), roots.end());
        return;
    }
    EXPECT_EQ(places[2], "/");
    for (std::size_t i = 3; i < places.size(); ++i) EXPECT_TRUE(lv::is_directory(places[i])) << places[i];
    // /mnt adds an entry where it exists, so the exact count is 3 or 4 depending on the machine.
    EXPECT_EQ(places.size(), 3u + (lv::is_directory("/mnt") ? 1u : 0u));
}

}  // namespace
