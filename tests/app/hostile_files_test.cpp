// The program against hostile JSON files in the user's folders and beside
// the program: deeply nested settings, profiles, themes and slot metadata.
// Under a 4 GB address-space limit it starts, plays, quits with 0 and leaves
// each file as it was or readable and of sane size. And against the user's
// own files among its own: earlier backups, linked folders, links to
// devices and look-alike temporaries are left as they are.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "frontend/frontend.h"
#include "host/testing.h"
#include "tests/app/app_run.h"
#include "tests/common/child_role.h"
#include "tests/common/frontend_env.h"
#include "tests/game/machine_set.h"

namespace fs = std::filesystem;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;  // the sanitizer's shadow memory needs far more address space
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

constexpr std::uint64_t four_gb = std::uint64_t(4) << 30;
const std::string data_folder = "/data/Lumivane/zephra_kalvex/";

std::string deep_objects(int levels, const std::string& inner = "1") {
    std::string s;
    for (int i = 0; i < levels; ++i) s += "{\"x\":";
    return s + inner + std::string(std::size_t(levels), '}');
}

std::string deep_arrays(int levels) {
    return std::string(std::size_t(levels), '[') + std::string(std::size_t(levels), ']');
}

// A save-slot file whose metadata is the given text.
std::string slot_file(const std::string& meta) {
    std::string s = "LVS1";
    for (int i = 0; i < 4; ++i) s += char((meta.size() >> (8 * i)) & 0xFF);
    s += meta;
    s += std::string(8, '\0');  // empty thumbnail and state blobs
    return s;
}

enum class After { unchanged, readable_settings };

struct Row {
    const char* what;
    const char* file;  // below the data folder, or "bin/..." beside a copy of the program
    std::string text;
    After after;
};

bool parses_small(const std::string& text) {
    const nlohmann::json j = nlohmann::json::parse(text, nullptr, false, false);
    return j.is_object() && text.size() < 64 * 1024;
}

}  // namespace

TEST(HostileFiles, DeepJsonIsRefusedAndPlayGoesOn) {
    const Row rows[] = {
        {"settings, 100000 levels", "settings.json", deep_objects(100000), After::readable_settings},
        {"settings, 30000 levels below display", "settings.json",
         R"({"audio":{"volume":40},"display":{"junk":)" + deep_objects(30000) + "}}", After::readable_settings},
        {"settings, 65 levels", "settings.json", deep_objects(65), After::readable_settings},
        {"bindings", "settings.json", R"({"input":{"bindings":)" + deep_arrays(100000) + "}}",
         After::readable_settings},
        {"gadgets", "settings.json", R"({"gadgets":)" + deep_objects(100000) + "}", After::readable_settings},
        {"edition profile", "zephra_kalvex_original/profile.json", deep_objects(100000), After::unchanged},
        {"edition profile's presets", "zephra_kalvex_original/profile.json",
         R"({"control_presets":)" + deep_objects(100000) + "}", After::unchanged},
        {"program profile", "bin/profiles/zephra_kalvex_original.json", deep_objects(100000), After::unchanged},
        {"theme", "bin/themes/deep.json", R"({"id":"deep","colors":)" + deep_arrays(100000) + "}", After::unchanged},
        // Read by the quick load (F8) during play.
        {"slot metadata", "zephra_kalvex_original/saves/slot_quick.lvs", slot_file(deep_objects(100000)),
         After::unchanged},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string root = frontend_env::scratch(std::to_string(&row - rows));
        fs::create_directories(root + "/home");
        machine_set::write_set(root + "/home/roms", 0);
        std::string exe = ZEPHRA_EXE;
        const bool beside_program = std::string(row.file).rfind("bin/", 0) == 0;
        const std::string path = beside_program ? root + "/" + row.file : root + data_folder + row.file;
        if (beside_program) {
            fs::create_directories(root + "/bin");
            exe = root + "/bin/zephra";
            fs::copy_file(ZEPHRA_EXE, exe);
        }
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << row.text;

        const auto r = app_run::run(exe, {}, root, "3 state\n5 key Return 3\n30 state\n40 key F8 40\n90 quit\n", {},
                                    120, sanitized ? 0 : four_gb);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        const auto lines = app_run::state_lines(r.log);
        ASSERT_EQ(lines.size(), 2u) << r.log << r.err;
        EXPECT_NE(lines[1].find("mode=2 "), std::string::npos) << "plays: " << lines[1];
        EXPECT_NE(r.err.find("nests deeper than 64 levels - ignored"), std::string::npos) << r.err;

        const std::string left = app_run::slurp(path);
        switch (row.after) {
        case After::unchanged: EXPECT_TRUE(left == row.text) << left.size() << " bytes"; break;
        case After::readable_settings: EXPECT_TRUE(parses_small(left)) << left.size() << " bytes"; break;
        }
        fs::remove_all(root);
    }
}

namespace {

TEST(HostileFiles, TheUsersOwnFilesAmongTheProgramsAreNeverLost) {
    const std::string root = frontend_env::scratch("own");
    fs::create_directories(root + "/home");
    machine_set::write_set(root + "/home/roms", 0);
    const std::string data = root + data_folder, edition = data + "zephra_kalvex_original/";
    const std::string mine = root + "/home/MySaves";
    fs::create_directories(edition);
    fs::create_directories(mine);
    const auto put = [](const std::string& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; };
    // Earlier backups, and files that cannot be used.
    put(data + "settings.json.bad", "{\"the first\": backup");
    put(data + "settings.json", "{broken");
    put(edition + "zephrak.nv.bad", std::string(128, '\x55'));
    put(edition + "zephrak.nv", std::string(129, '\x66'));
    // The saves folder a link to the user's own, with names like the program's.
    const long gone = child_role::dead_process_id();
    ASSERT_GT(gone, 0);
    const std::string dead = std::to_string(gone);
    const std::vector<std::string> users = {mine + "/report.2024." + dead + ".tmp", mine + "/notes." + dead + ".1.tmp",
                                            mine + "/keep.lvs.tmp", mine + "/slot_1.lvs." + dead + ".0.tmp"};
    for (const std::string& p : users) put(p, "the user's");
    fs::last_write_time(mine + "/keep.lvs.tmp", fs::file_time_type::clock::now() - std::chrono::hours(1));
    // Wine's file system takes no junctions: its run leaves the link out.
    std::string why;
    if (zkhost::test::folder_links(why)) {
        ASSERT_TRUE(zkhost::test::make_folder_link(mine, edition + "saves", why)) << why;
    }
    // The quick slot a link to a FIFO: F8 and F5 leave it. Windows has no FIFO.
    const bool fifo = zkhost::test::make_fifo(root + "/home/node", why);
    if (fifo) fs::create_symlink(root + "/home/node", mine + "/slot_quick.lvs");

    const auto r = app_run::run(ZEPHRA_EXE, {}, root,
                                "3 state\n5 key Return 3\n30 state\n40 key F8 40\n50 key F5 50\n90 quit\n", {}, 120);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("settings.json could not be read (line 1, column 2): kept as settings.json-2.bad"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("zephrak.nv could not be used (129 bytes, 128 expected): kept as zephrak.nv-2.bad"),
              std::string::npos)
        << r.err;
    if (fifo) {
        const std::string slot = edition + "saves/slot_quick.lvs";
        EXPECT_NE(r.err.find("Quick save failed: Could not write " + slot), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(slot + ": not a regular file, nor a link to one; left as it is"), std::string::npos)
            << r.err;
    }
    EXPECT_EQ(app_run::slurp(data + "settings.json.bad"), "{\"the first\": backup");
    EXPECT_EQ(app_run::slurp(data + "settings.json-2.bad"), "{broken");
    EXPECT_EQ(app_run::slurp(edition + "zephrak.nv.bad"), std::string(128, '\x55'));
    EXPECT_EQ(app_run::slurp(edition + "zephrak.nv-2.bad"), std::string(129, '\x66'));
    for (const std::string& p : users) EXPECT_EQ(app_run::slurp(p), "the user's") << p;
    if (fifo) {
        EXPECT_EQ(fs::symlink_status(root + "/home/node").type(), fs::file_type::fifo);
        EXPECT_EQ(fs::symlink_status(mine + "/slot_quick.lvs").type(), fs::file_type::symlink);
    }
    fs::remove_all(root);
}

}  // namespace
