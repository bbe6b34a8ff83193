// ROM-set loader: every message for generated zip archives and folders,
// malformed input, decoding, the fingerprint, and that checks and failed
// loads leave the loaded machine alone.
#include <chrono>

#include <deque>
#include <functional>

#include "board/loader/rom_data.h"
#include "board/loader/romset.h"
#include "board_fixture.h"
#include "host/process.h"
#include "host/spawn.h"
#include "host/testing.h"
#include "romset_fixture.h"
#include "tests/common/child_role.h"
#include "tests/common/watchdog.h"

BOARD_PROGRAM(frame_counter);

namespace {

using romgen::Bytes;
using romgen::Member;
namespace fs = std::filesystem;

// Owns the bytes of both editions' program files and of the ten files they share. The lists it
// returns only point into these arrays, so the object has to stay in place for as long as a list
// is in use.
struct GeneratedSets {
    Bytes prog[2][4];
    Bytes shared[10];

    std::vector<Member> program(int ed) const {
        std::vector<Member> m;
        for (int k = 0; k < 4; ++k) m.push_back({PROGRAM_ROMS[ed][k].name, &prog[ed][k]});
        return m;
    }
    std::vector<Member> shared_files() const {
        std::vector<Member> m;
        for (int k = 0; k < 10; ++k) m.push_back({SHARED_ROMS[k].name, &shared[k]});
        return m;
    }
    // Puts the program files at positions 0 to 3 and the shared files at 4 to 13.
    std::vector<Member> full(int ed) const {
        std::vector<Member> m = program(ed);
        for (const Member& s : shared_files()) m.push_back(s);
        return m;
    }
};

// Built once for the suite and read by its tests through const references; a case that needs
// altered bytes makes its own copy in scratch.
GeneratedSets* sets;
std::string root;

// Takes the list by value, so the caller's set stays whole. A name that is not in the list changes
// nothing.
std::vector<Member> without(std::vector<Member> m, const std::string& name) {
    std::erase_if(m, [&](const Member& x) { return x.name == name; });
    return m;
}
// Swaps the contents behind a name and keeps its position. The new bytes must live until the set
// is written.
std::vector<Member> with(std::vector<Member> m, const std::string& name, const Bytes* data) {
    for (Member& x : m)
        if (x.name == name) x.data = data;
    return m;
}
std::vector<Member> operator+(std::vector<Member> a, const std::vector<Member>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Generates the files once, since building and checksumming them for each test would repeat the
// same work, and gives each case its own folder under one temporary root.
class BoardRomSet : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sets = new GeneratedSets;
        // The original edition's program rows carry a runnable program.
        Bytes image(0x200000, 0);
        std::memcpy(image.data(), board_frame_counter_bin, board_frame_counter_bin_size);
        for (int ed = 0; ed < 2; ++ed)
            for (int k = 0; k < 4; ++k) {
                const RomEntry& e = PROGRAM_ROMS[ed][k];
                if (ed == 0) {
                    Bytes d(e.size);
                    // Splits the image into byte lanes: file k gets bytes k, k + 4, k + 8 and so
                    // on. For k = 1 and j = 2 that is image byte 9.
                    for (std::uint32_t j = 0; j < e.size; ++j) d[j] = image[4 * j + k];
                    // This rewrites the last four bytes of each lane, which together are the last
                    // 16 bytes of the image, so the program must not depend on them.
                    romgen::force_crc(d, e.crc);
                    sets->prog[ed][k] = d;
                } else {
                    // Seeds 100 to 103 here and 200 to 209 for the shared files give each
                    // generated file a different head.
                    sets->prog[ed][k] = romgen::make_file(e, 100 + k);
                }
            }
        for (int k = 0; k < 10; ++k) sets->shared[k] = romgen::make_file(SHARED_ROMS[k], 200 + k);
        root = zkhost::test::make_temp_folder("board_romset_");
        ASSERT_FALSE(root.empty());
    }
    static void TearDownTestSuite() {
        fs::remove_all(root);
        delete sets;
        sets = nullptr;
    }

    // A fresh folder for one case.
    std::string case_dir(const std::string& name) {
        std::string d = root + "/" + name;
        fs::remove_all(d);
        fs::create_directories(d);
        return d;
    }
    // A deque, because adding at its end leaves references to earlier elements valid. One case can
    // hold pointers to several altered files at once.
    std::deque<Bytes> scratch;
    // Flips a single bit in a copy. CRC-32 detects every single-bit change, and the size stays
    // right, so only the checksum check can object.
    const Bytes* damaged(const Bytes& from, std::size_t at) {
        scratch.push_back(from);
        scratch.back()[at] ^= 0x01;
        return &scratch.back();
    }
    // Cuts the copy short or pads it with zeros, so that its size differs from the manifest's.
    const Bytes* resized(const Bytes& from, std::size_t size) {
        scratch.push_back(from);
        scratch.back().resize(size);
        return &scratch.back();
    }
};

// Spells the expected text out in full instead of asking the loader for it, so a change of wording
// there fails the test.
std::string missing_program(const char* file, const char* set, const char* version) {
    return std::string("Missing program ROM ") + file + ". This edition needs the MAME '" + set + "' set (" + version +
           "). Other revisions (for example zephrakj or zephraku) have different program ROMs and " +
           "are not supported.";
}
// Names the 'zephrak' set and its version outright, so it fits only cases that check edition 0.
std::string damaged_program(const char* file, const char* reason) {
    return std::string(file) + " " + reason +
           ". It is damaged or from a different revision; this edition needs the MAME 'zephrak' set (Ver 1.3A "
           "2001/04/11).";
}

// Each case builds its files in a fresh folder and returns the path to check; the check must fail
// with exactly the given text.
TEST_F(BoardRomSet, EveryProblemHasItsMessage) {
    const GeneratedSets& s = *sets;
    const char* O = "zk13a_p0.bin";
    struct Case {
        const char* name;
        int edition;
        std::function<std::string(const std::string&)> build;  // returns the path to check
        std::string message;
    };
    // Shared by the archive case and the folder case, which must read the same.
    const std::string split =
        "Missing zk_obj0.bin. This looks like a split 'zephrakx' clone set, which keeps the shared graphics and "
        "sound files in its parent set. Put zephrak.zip in the same folder, or use a merged or non-merged "
        "zephrakx set.";
    std::vector<Case> cases = {
        {"unknown_edition", 2, [&](const std::string& d) { return d; }, "Unknown edition."},
        {"absent_folder", 0, [&](const std::string& d) { return d + "/nothere"; },
         "\"nothere\" does not contain Zephra Kalvex ROM files."},
        {"no_key_file", 0,
         [&](const std::string& d) {
             // Three program files are present, yet without zk13a_p0.bin and with no shared files
             // the folder is not recognised as a set. The trailing slash must not appear in the
             // message.
             romgen::write_folder(d + "/set", without(s.program(0), O));
             return d + "/set/";
         },
         "\"set\" does not contain Zephra Kalvex ROM files."},
        {"not_a_zip", 0,
         [&](const std::string& d) {
             romgen::write_file(d + "/fake.zip", Bytes(5000, 'x'));
             return d + "/fake.zip";
         },
         "Cannot open \"fake.zip\" as a zip archive."},
        {"absent_zip", 0, [&](const std::string& d) { return d + "/absent.ZIP"; },
         "Cannot open \"absent.ZIP\" as a zip archive."},
        {"folder_named_zip", 0,
         [&](const std::string& d) {
             // The name decides: a path ending in .zip is taken as an archive even when it is a
             // folder holding a complete set.
             romgen::write_folder(d + "/dir.zip", s.full(0));
             return d + "/dir.zip";
         },
         "Cannot open \"dir.zip\" as a zip archive."},
        {"truncated_zip", 0,
         [&](const std::string& d) {
             romgen::write_zip(d + "/t.zip", s.full(0));
             Bytes b = romgen::read_all(d + "/t.zip");
             // A zip keeps its central directory at the end, so dropping the second half leaves
             // nothing to open it by.
             b.resize(b.size() / 2);
             romgen::write_file(d + "/t.zip", b);
             return d + "/t.zip";
         },
         "Cannot open \"t.zip\" as a zip archive."},
        {"missing_program", 0,
         [&](const std::string& d) {
             romgen::write_zip(d + "/zephrak.zip", without(s.full(0), "zk13a_p2.bin"));
             return d + "/zephrak.zip";
         },
         missing_program("zk13a_p2.bin", "zephrak", "Ver 1.3A 2001/04/11")},
        {"missing_program_extra", 1,
         [&](const std::string& d) {
             // The first program file is absent here too, but the shared files are there, so the
             // answer names the missing file instead of rejecting the folder.
             romgen::write_folder(d + "/zephrakx", without(s.full(1), "zk14b_p0.bin"));
             return d + "/zephrakx";
         },
         missing_program("zk14b_p0.bin", "zephrakx", "Extra Version, Ver 1.4B 2001/06/02")},
        {"program_wrong_size", 0,
         [&](const std::string& d) {
             // One byte less than the 0x80000 the manifest gives.
             romgen::write_zip(d + "/zephrak.zip", with(s.full(0), "zk13a_p1.bin", resized(s.prog[0][1], 0x7FFFF)));
             return d + "/zephrak.zip";
         },
         damaged_program("zk13a_p1.bin", "has the wrong size")},
        {"program_bad_checksum", 0,
         [&](const std::string& d) {
             // The archive itself is sound and its stored CRC-32 matches the altered bytes, so the
             // mismatch shows only against the manifest.
             romgen::write_zip(d + "/zephrak.zip", with(s.full(0), "zk13a_p3.bin", damaged(s.prog[0][3], 77)));
             return d + "/zephrak.zip";
         },
         damaged_program("zk13a_p3.bin", "has a bad checksum")},
        {"program_folder_wrong_size", 0,
         [&](const std::string& d) {
             romgen::write_folder(d + "/set", without(s.full(0), "zk13a_p1.bin"));
             romgen::write_file(d + "/set/zk13a_p1.bin", Bytes(0x100000, 0));
             return d + "/set";
         },
         damaged_program("zk13a_p1.bin", "has the wrong size")},
        {"damaged_member_in_a_zip_folder", 0,
         [&](const std::string& d) {
             std::vector<Member> m = without(s.full(0), O);
             // The only copy of this file sits in an archive folder and has the wrong checksum, so
             // it can be found by its base name alone. It must be reported as damaged, not as
             // missing.
             m.push_back({std::string("sub/") + O, damaged(s.prog[0][0], 5)});
             romgen::write_zip(d + "/zephrak.zip", m, {"sub/"});
             return d + "/zephrak.zip";
         },
         damaged_program(O, "has a bad checksum")},
        {"folder_in_place_of_a_file", 0,
         [&](const std::string& d) {
             romgen::write_folder(d + "/set", without(s.full(0), O));
             // A directory bearing the ROM's name must count as a missing file.
             fs::create_directories(d + "/set/" + O);
             return d + "/set";
         },
         missing_program(O, "zephrak", "Ver 1.3A 2001/04/11")},
        {"fifo_in_place_of_a_file", 0,
         [&](const std::string& d) {
             romgen::write_folder(d + "/set", without(s.full(0), "zk13a_p1.bin"));
             std::string why;  // no FIFO on Windows: the file is then missing, to the same effect
             zkhost::test::make_fifo(d + "/set/zk13a_p1.bin", why);
             return d + "/set";
         },
         missing_program("zk13a_p1.bin", "zephrak", "Ver 1.3A 2001/04/11")},
        {"original_set_for_extra", 1,
         [&](const std::string& d) {
             // A complete set of the other edition gets a message of its own, rather than a list
             // of what edition 1 lacks.
             romgen::write_zip(d + "/zephrak.zip", s.full(0));
             return d + "/zephrak.zip";
         },
         "This is the Zephra Kalvex - Original romset ('zephrak'), not the Zephra Kalvex - Extra Edition set "
         "('zephrakx'). Choose it under the Original entry in ROM Configuration."},
        {"extra_set_for_original", 0,
         [&](const std::string& d) {
             romgen::write_folder(d + "/zephrakx", s.full(1));
             return d + "/zephrakx";
         },
         "This is the Zephra Kalvex - Extra Edition romset ('zephrakx'), not the Zephra Kalvex - Original set "
         "('zephrak'). Choose it under the Extra Edition entry in ROM Configuration."},
        {"split_without_parent", 1,
         [&](const std::string& d) {
             romgen::write_zip(d + "/zephrakx.zip", s.program(1));
             return d + "/zephrakx.zip";
         },
         split},
        {"split_folder_without_parent", 1,
         [&](const std::string& d) {
             romgen::write_folder(d + "/zephrakx", s.program(1));
             // The shared files lie next to the set, but in a folder that is not named after the
             // parent, so they must not be picked up.
             romgen::write_folder(d + "/other", s.shared_files());
             return d + "/zephrakx/";
         },
         split},
        {"incomplete_without_parent", 1,
         [&](const std::string& d) {
             std::vector<Member> m = s.program(1);
             // With shared files 0 to 4 present the set no longer looks split, so the message
             // names the first absent one, number 5, instead of explaining clone sets.
             for (int k = 0; k < 5; ++k) m.push_back({SHARED_ROMS[k].name, &s.shared[k]});
             romgen::write_zip(d + "/zephrakx.zip", m);
             return d + "/zephrakx.zip";
         },
         "Missing zk_scr2.bin (a shared graphics/sound ROM). The set is incomplete."},
        {"incomplete_original", 0,
         [&](const std::string& d) {
             // The original edition has no parent set, so the message ends without mentioning one.
             romgen::write_zip(d + "/zephrak.zip", without(s.full(0), "zk_snd_o.bin"));
             return d + "/zephrak.zip";
         },
         "Missing zk_snd_o.bin (a shared graphics/sound ROM). The set is incomplete."},
        {"missing_from_parent_too", 1,
         [&](const std::string& d) {
             romgen::write_zip(d + "/zephrakx.zip", s.program(1));
             // The parent is found but lacks the same file, and the message has to say that both
             // places were searched.
             romgen::write_zip(d + "/zephrak.zip", without(s.full(0), "zk_pcm0.bin"));
             return d + "/zephrakx.zip";
         },
         "Missing zk_pcm0.bin (a shared graphics/sound ROM). The set is incomplete; it is also missing from the "
         "parent set zephrak.zip."},
        {"missing_from_parent_folder", 1,
         [&](const std::string& d) {
             romgen::write_zip(d + "/zephrakx.zip", s.program(1));
             // The parent is a folder this time, and the message names it as it was found:
             // zephrak, without .zip.
             romgen::write_folder(d + "/zephrak", without(s.full(0), "zk_obj2.bin"));
             return d + "/zephrakx.zip";
         },
         "Missing zk_obj2.bin (a shared graphics/sound ROM). The set is incomplete; it is also missing from the "
         "parent set zephrak."},
        {"shared_wrong_size", 0,
         [&](const std::string& d) {
             romgen::write_zip(d + "/zephrak.zip", with(s.full(0), "zk_snd_e.bin", resized(s.shared[6], 0x40001)));
             return d + "/zephrak.zip";
         },
         "zk_snd_e.bin has the wrong size (corrupt, or not from the MAME 'zephrak' set)."},
        {"shared_bad_in_parent", 1,
         [&](const std::string& d) {
             romgen::write_zip(d + "/zephrakx.zip", s.program(1));
             // The damaged file comes from the parent, but the message names the set being
             // checked, 'zephrakx'.
             romgen::write_zip(d + "/zephrak.zip", with(s.full(0), "zk_pcm1.bin", damaged(s.shared[9], 9)));
             return d + "/zephrakx.zip";
         },
         "zk_pcm1.bin has a bad checksum (corrupt, or not from the MAME 'zephrakx' set)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = c.build(case_dir(c.name));
        EXPECT_EQ(board_verify(c.edition, path.c_str()), 0);
        EXPECT_EQ(std::string(board_last_error()), c.message);
        // The case's files are on disk by now, so the altered copies can go. Clearing earlier
        // would leave the member lists pointing at freed bytes.
        scratch.clear();
        // Removes the case at once so that the generated sets do not pile up on the disk.
        fs::remove_all(root + "/" + c.name);
    }
}

// The counterpart of the message test: each layout must be accepted, and success must leave the
// error text empty.
TEST_F(BoardRomSet, GoodSetsInEveryLayoutPass) {
    const GeneratedSets& s = *sets;
    struct Case {
        const char* name;
        int edition;
        std::function<std::string(const std::string&)> build;
    };
    std::vector<Member> renamed = s.full(0);
    // The names become dump0.rom to dump13.rom, which match nothing in the manifest, so only the
    // stored checksums can identify the members.
    for (std::size_t i = 0; i < renamed.size(); ++i) renamed[i].name = "dump" + std::to_string(i) + ".rom";
    std::vector<Member> in_folders = s.full(1);
    for (Member& m : in_folders) m.name = "zephrakx/" + m.name;
    std::vector<Case> cases = {
        {"zip", 0,
         [&](const std::string& d) {
             romgen::write_zip(d + "/zephrak.zip", s.full(0));
             return d + "/zephrak.zip";
         }},
        {"members_found_by_checksum", 0,
         [&](const std::string& d) {
             romgen::write_zip(d + "/anything.Zip", renamed);
             return d + "/anything.Zip";
         }},
        {"members_in_zip_folders", 1,
         [&](const std::string& d) {
             romgen::write_zip(d + "/zephrakx.zip", in_folders, {"zephrakx/"});
             return d + "/zephrakx.zip";
         }},
        {"folder", 0,
         [&](const std::string& d) {
             romgen::write_folder(d + "/set", s.full(0));
             return d + "/set";
         }},
        {"subfolder_zephrak", 0,
         [&](const std::string& d) {
             romgen::write_folder(d + "/set/zephrak", s.full(0));
             return d + "/set";
         }},
        {"subfolder_zephrakx", 1,
         [&](const std::string& d) {
             romgen::write_folder(d + "/set/zephrakx", s.full(1));
             return d + "/set";
         }},
        {"mixed_subfolders", 1,
         [&](const std::string& d) {
             // Neither subfolder is complete alone; the check has to gather the files from both.
             romgen::write_folder(d + "/set/zephrakx", s.program(1));
             romgen::write_folder(d + "/set/zephrak", s.shared_files());
             return d + "/set";
         }},
        {"merged_with_both_editions", 1,
         [&](const std::string& d) {
             // One archive with 18 members, named after the original set, must also serve the
             // Extra edition.
             romgen::write_zip(d + "/zephrak.zip", s.full(0) + s.program(1));
             return d + "/zephrak.zip";
         }},
        {"split_zip_with_parent_zip", 1,
         [&](const std::string& d) {
             romgen::write_zip(d + "/zephrakx.zip", s.program(1));
             romgen::write_zip(d + "/zephrak.zip", s.full(0));
             return d + "/zephrakx.zip";
         }},
        {"split_zip_with_parent_folder", 1,
         [&](const std::string& d) {
             romgen::write_zip(d + "/zephrakx.zip", s.program(1));
             romgen::write_folder(d + "/zephrak", s.full(0));
             return d + "/zephrakx.zip";
         }},
        {"split_folder_with_part_of_the_shared_files", 1,
         [&](const std::string& d) {
             std::vector<Member> m = s.program(1);
             // The clone holds one shared file itself, and the other nine must come from the
             // parent. That parent has no program files and is still accepted.
             m.push_back({SHARED_ROMS[4].name, &s.shared[4]});
             romgen::write_folder(d + "/zephrakx", m);
             romgen::write_zip(d + "/zephrak.zip", s.shared_files());
             return d + "/zephrakx";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = c.build(case_dir(c.name));
        EXPECT_EQ(board_verify(c.edition, path.c_str()), 1) << board_last_error();
        EXPECT_STREQ(board_last_error(), "");
        fs::remove_all(root + "/" + c.name);
    }
}

// Rewrites the declared CRC-32 and uncompressed size of one member in both
// of its zip headers.
void patch_member(Bytes& zip, const std::string& name, std::uint32_t crc, std::uint32_t size) {
    // Zip headers store their numbers in little-endian order.
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) zip[at + i] = std::uint8_t(v >> (8 * i));
    };
    std::size_t pos = 0;
    int patched = 0;
    // Searches the raw bytes for the name. A hit counts only if a header signature stands at the
    // right distance before it, so the same text inside compressed data is passed over.
    while ((pos = std::string_view(reinterpret_cast<const char*>(zip.data()), zip.size()).find(name, pos)) !=
           std::string_view::npos) {
        // A local header has 30 fixed bytes before the name, with the CRC-32 at offset 14 and the
        // uncompressed size at 22. Testing the position first keeps the subtraction from wrapping
        // below zero.
        if (pos >= 30 && zip[pos - 30] == 'P' && zip[pos - 29] == 'K' && zip[pos - 28] == 3) {
            put32(pos - 30 + 14, crc);
            put32(pos - 30 + 22, size);
            ++patched;
        } else if (pos >= 46 && zip[pos - 46] == 'P' && zip[pos - 45] == 'K' && zip[pos - 44] == 1) {
            put32(pos - 46 + 16, crc);
            put32(pos - 46 + 24, size);
            ++patched;
        }
        pos += name.size();
    }
    // One local header and one central record are expected; any other count means the archive was
    // not altered as intended.
    ASSERT_EQ(patched, 2);
}

TEST_F(BoardRomSet, ArchivesThatLieAboutAMemberAreRefused) {
    const GeneratedSets& s = *sets;
    const std::string d = case_dir("lying");
    const RomEntry& e = PROGRAM_ROMS[0][0];
    const std::string expect = damaged_program(e.name, "has a bad checksum");
    // Declared as the full file, holding only a few bytes.
    Bytes small(100, 0x42);
    Bytes longer = s.prog[0][0];
    // The first part is the correct file, so a reader that stopped at the declared size would find
    // a matching checksum. Only noticing the extra 4096 bytes reveals the mismatch.
    longer.resize(longer.size() + 4096, 0);
    for (const Bytes* data : {&small, &longer}) {
        romgen::write_zip(d + "/l.zip", with(s.full(0), e.name, data));
        Bytes zip = romgen::read_all(d + "/l.zip");
        // After this both headers claim the manifest's size and checksum, so the headers alone
        // look right and the contents have to be read.
        patch_member(zip, e.name, e.crc, e.size);
        romgen::write_file(d + "/l.zip", zip);
        EXPECT_EQ(board_verify(0, (d + "/l.zip").c_str()), 0);
        EXPECT_EQ(std::string(board_last_error()), expect);
    }
    // A member that declares another size than the entry is not inflated.
    Bytes big(0x100000, 0);
    // This archive is left unpatched: it honestly declares 0x100000 bytes, and the size message is
    // expected instead of the checksum one.
    romgen::write_zip(d + "/b.zip", with(s.full(0), e.name, &big));
    EXPECT_EQ(board_verify(0, (d + "/b.zip").c_str()), 0);
    EXPECT_EQ(std::string(board_last_error()), damaged_program(e.name, "has the wrong size"));
}

TEST_F(BoardRomSet, OverlongPathsEndInAMessage) {
    std::string base = case_dir("long");
    // An existing folder holding a good set, but deeper than the path buffer.
    std::string deep = base;
    while (deep.size() < 2100) deep += "/" + std::string(200, 'd');
    // The set is complete, so the refusal that follows can come only from the length of the path.
    romgen::write_folder(deep, sets->full(0));
    EXPECT_EQ(board_verify(0, deep.c_str()), 0);
    EXPECT_EQ(std::string(board_last_error()),
              "\"" + std::string(200, 'd') + "\" does not contain Zephra Kalvex ROM files.");

    // The file name alone is longer than the message may be.
    std::string huge = "/" + std::string(5000, 'n') + ".zip";
    EXPECT_EQ(board_verify(0, huge.c_str()), 0);
    std::string msg = board_last_error();
    // The text is cut to 1023 characters, and its beginning must survive the cut.
    EXPECT_EQ(msg.size(), 1023u);
    EXPECT_EQ(msg.rfind("Cannot open \"nnnn", 0), 0u);
    // An empty path is refused as it stands, not searched for as the root.
    for (const char* nothing : {static_cast<const char*>(nullptr), ""}) {
        EXPECT_EQ(board_verify(0, nothing), 0);
        EXPECT_EQ(std::string(board_last_error()), "\"\" does not contain Zephra Kalvex ROM files.");
    }
    // Past 260 characters only the long form removes it on Windows.
    std::string why;
    EXPECT_TRUE(zkhost::test::remove_tree(base, why)) << why;
}

// A FIFO swapped in for a ROM or EEPROM file at any moment never blocks the
// opening: a child process loads and checks over and over while the parent
// swaps FIFOs and files at those names; a child stuck in open is killed.
TEST_F(BoardRomSet, FifosSwappedInNeverBlock) {
    // The same test body runs in both processes; the role tells the child to load while the parent
    // swaps files.
    const bool loader = child_role::current() == "loader";
    // The child must work in the parent's folder, so the path reaches it through the environment.
    // Its own root would be a different temporary folder.
    const std::string d = loader ? zkhost::env_or("ZK_ROMSET_DIR") : case_dir("fifo");
    const std::string zip = d + "/set.zip", folder = d + "/set", nv = d + "/zephrak.nv";
    if (!loader) fs::create_directories(folder);
    const std::string key = folder + "/" + SHARED_ROMS[0].name;
    const std::string targets[3] = {zip, key, nv};
    if (loader) {
        for (int i = 0; i < 3000; ++i) {
            // The results are ignored: what these names hold changes from moment to moment, and
            // only coming back from each call matters.
            eeprom_load_file(nv.c_str());
            board_verify(0, zip.c_str());
            board_verify(0, folder.c_str());
        }
        return;
    }
    std::string why;
    // A trial FIFO decides whether the system has them at all, before a child is started.
    if (!zkhost::test::make_fifo(d + "/probe", why)) GTEST_SKIP() << "no FIFOs here: " << why;
    zkhost::SpawnOptions options;
    options.env = {{"ZK_ROMSET_DIR", d}};
    zkhost::Child child = child_role::start("loader", options);
    ASSERT_TRUE(child.valid());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int status = 0;
    bool done = false;
    for (unsigned n = 0; !done && std::chrono::steady_clock::now() < deadline; ++n) {
        const std::string& target = targets[n % 3];
        const std::string next = target + ".next";
        // The rounds alternate: steps 0 to 2 put a FIFO at each of the three names, steps 3 to 5 a
        // regular file, steps 6 to 8 FIFOs again.
        if (n / 3 % 2) {
            romgen::write_file(next, Bytes(128, 0x5A));
        } else {
            ASSERT_TRUE(zkhost::test::make_fifo(next, why)) << why;
        }
        // The replacement is made under another name and renamed over the target, so the child
        // meets either the old file or the new one, with no gap between them.
        ASSERT_EQ(std::rename(next.c_str(), target.c_str()), 0);
        done = child.wait_for(0, status);
    }
    // Reaching the deadline means that the child has not finished its rounds. It is killed and
    // waited for before the failure is reported, so that no process stays behind.
    if (!done) {
        child.kill();
        child.wait();
        FAIL() << "opening blocked on a FIFO";
    }
    EXPECT_EQ(status, 0);
}

// A ROM set named by a device rather than a file (a FIFO; on Windows a
// reserved name such as CON or COM1.zip, which the system opens as the
// device) is refused at once with one message on both systems.
TEST_F(BoardRomSet, ASetThatIsADeviceIsRefusedAtOnce) {
    const std::string d = case_dir("device");
    std::vector<std::string> paths;
    std::string why;
    if (zkhost::test::windows()) {
        for (const char* name : {"CON.zip", "nul.zip", "Aux.zip", "COM1.zip", "lpt1.zip"})
            paths.push_back(d + "/" + name);
    } else {
        paths.push_back(d + "/zephrak.zip");
        ASSERT_TRUE(zkhost::test::make_fifo(paths.back(), why)) << why;
    }
    // Turns a blocked open into a failure after 60 seconds instead of a test run that hangs.
    const Watchdog watchdog(60, "a ROM set that is a device blocked");
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        EXPECT_EQ(board_verify(0, path.c_str()), 0);
        const std::string name = path.substr(path.rfind('/') + 1);
        EXPECT_EQ(std::string(board_last_error()), "Cannot open \"" + name + "\" as a zip archive.");
        // Loading must refuse the device as well, not just the check.
        EXPECT_EQ(board_load(0, path.c_str()), 0);
    }
}

// Computes the expected fingerprint from the manifest alone. It uses the FNV-1a constants but
// mixes whole 32-bit words: edition + 1, the four program checksums, then the ten shared ones.
// Edition 0 therefore begins with (0x811C9DC5 ^ 1) * 16777619, and the order of the words affects
// the result.
std::uint32_t fnv(int edition) {
    std::uint32_t h = 0x811C9DC5u;
    auto mix = [&](std::uint32_t v) { h = (h ^ v) * 16777619u; };
    mix(std::uint32_t(edition) + 1);
    for (const RomEntry& e : PROGRAM_ROMS[edition]) mix(e.crc);
    for (const RomEntry& e : SHARED_ROMS) mix(e.crc);
    return h;
}

TEST_F(BoardRomSet, LoadDecodesAndInstallsAndFailuresChangeNothing) {
    const GeneratedSets& s = *sets;
    std::string d = case_dir("load");
    romgen::write_zip(d + "/zephrak.zip", s.full(0));
    romgen::write_folder(d + "/zephrakx", s.program(1));  // split: zephrak.zip is its parent
    // Only the last shared file is damaged, so the load fails although the other files are good.
    romgen::write_zip(d + "/bad.zip", with(s.full(1), "zk_pcm1.bin", damaged(s.shared[9], 3)));

    EXPECT_EQ(fnv(0), rom_fingerprint(0));
    // The Extra edition goes first, so that the next load has to replace a machine that is already
    // installed.
    ASSERT_EQ(board_load(1, (d + "/zephrakx").c_str()), 1) << board_last_error();
    EXPECT_EQ(board_loaded_edition(), 1);
    EXPECT_STREQ(board_loaded_set_name(), "zephrakx");
    EXPECT_EQ(board_rom_hash(), fnv(1));

    // A marker that the following load must wipe.
    eeprom.eeprom_words[3] = 0x1234;
    ASSERT_EQ(board_load(0, (d + "/zephrak.zip").c_str()), 1) << board_last_error();
    EXPECT_EQ(board_loaded_edition(), 0);
    EXPECT_EQ(board_rom_hash(), fnv(0));
    EXPECT_NE(fnv(0), fnv(1));
    EXPECT_EQ(eeprom.eeprom_words[3], 0xFFFF);  // every load starts from a blank EEPROM
    EXPECT_EQ(board_native_count(), 0u);        // nothing translated is built yet
    EXPECT_EQ(board_interpreted_count(), 0u);
    EXPECT_EQ(active_page_table, orig_page_table);

    // Program rows are the four byte lanes of each long.
    for (std::uint32_t j : {0u, 1u, 0x100u, 0x7FFFFu})
        for (int k = 0; k < 4; ++k) ASSERT_EQ(program_rom[4 * j + k], s.prog[0][k][j]) << j << " " << k;
    // Sound program interleaved, samples on even bytes of the two halves.
    for (std::uint32_t j : {0u, 1u, 0x3FFFFu}) {
        EXPECT_EQ(sound_program[2 * j], s.shared[6][j]);
        EXPECT_EQ(sound_program[2 * j + 1], s.shared[7][j]);
    }
    for (std::uint32_t j : {0u, 5u, 0x1FFFFFu}) {
        // Each file fills one 0x400000-byte half: the last index, 0x1FFFFF, lands on byte
        // 0x3FFFFE. The odd bytes between the samples stay zero.
        EXPECT_EQ(sample_memory[2 * j], s.shared[8][j]);
        EXPECT_EQ(sample_memory[0x400000 + 2 * j], s.shared[9][j]);
        EXPECT_EQ(sample_memory[2 * j + 1], 0);
    }
    EXPECT_EQ(sprite_tile_count, 32768);
    EXPECT_EQ(tile_count, 32768);
    // Sprite tile 0, row 0: pixel bytes interleave rows 0 and 1; high bits
    // come two per pixel from row 2.
    const Bytes& o0 = s.shared[0];
    const Bytes& o1 = s.shared[1];
    const Bytes& o2 = s.shared[2];
    // With o0[0] = 0x5A and o2[0] = 0x0E, pixel 0 is 2 << 4 | 0xA = 0x2A and pixel 1 is 3 << 4 | 5
    // = 0x35.
    EXPECT_EQ(sprite_gfx[0], (o2[0] & 3) << 4 | (o0[0] & 0xF));
    EXPECT_EQ(sprite_gfx[1], (o2[0] >> 2 & 3) << 4 | o0[0] >> 4);
    EXPECT_EQ(sprite_gfx[2], (o2[0] >> 4 & 3) << 4 | (o1[0] & 0xF));
    EXPECT_EQ(sprite_gfx[15], (o2[3] >> 6 & 3) << 4 | o1[3] >> 4);
    // Tile 1, row 1, pixel 4. A tile takes 64 bytes in each file and a row takes 4, so both the
    // low and the high bits come from byte 64 + 4 + 1 = 69.
    EXPECT_EQ(sprite_gfx[256 + 16 + 4], (o2[64 + 4 + 1] & 3) << 4 | (o0[69] & 0xF));
    // Playfield tile 0, row 0: words of rows 3 and 4 alternate; the high
    // bits are two bit planes from row 5.
    const Bytes& c3 = s.shared[3];
    const Bytes& c4 = s.shared[4];
    const Bytes& c5 = s.shared[5];
    EXPECT_EQ(tile_gfx[0], ((c5[0] & 1) | (c5[1] & 1) << 1) << 4 | (c3[0] & 0xF));
    // Pixels 4 to 7 come from the second file's word, so pixel 5 is the high nibble of c4[0], with
    // bit 5 of c5[0] and c5[1] as its upper bits.
    EXPECT_EQ(tile_gfx[5], ((c5[0] >> 5 & 1) | (c5[1] >> 5 & 1) << 1) << 4 | c4[0] >> 4);
    // Pixel 9 lies in the second group of eight, which moves on to byte 2 of c3 and to bytes 2 and
    // 3 of the plane file.
    EXPECT_EQ(tile_gfx[9], ((c5[2] >> 1 & 1) | (c5[3] >> 1 & 1) << 1) << 4 | c3[2] >> 4);

    // Neither a failed load nor a check of the other edition touches the machine.
    std::vector<std::uint8_t> rom_before(program_rom, program_rom + 64);
    // Comparing the pointer also catches a failed load that replaces the graphics with an
    // identical copy.
    const std::uint8_t* gfx_before = sprite_gfx;
    // The last load blanked this word; if it still holds the marker at the end, no failed load or
    // check has reset the EEPROM.
    eeprom.eeprom_words[3] = 0x1234;
    EXPECT_EQ(board_load(1, (d + "/bad.zip").c_str()), 0);
    EXPECT_EQ(board_load(0, (d + "/absent").c_str()), 0);
    // An edition out of range must fail even though the path leads to a good set.
    EXPECT_EQ(board_load(7, (d + "/zephrak.zip").c_str()), 0);
    // This check succeeds, and still must not install the edition it has read.
    EXPECT_EQ(board_verify(1, (d + "/zephrakx").c_str()), 1);
    EXPECT_EQ(board_loaded_edition(), 0);
    EXPECT_EQ(board_rom_hash(), fnv(0));
    EXPECT_EQ(sprite_gfx, gfx_before);
    EXPECT_EQ(std::vector<std::uint8_t>(program_rom, program_rom + 64), rom_before);
    EXPECT_EQ(eeprom.eeprom_words[3], 0x1234);

    // The loaded program runs.
    board_reset();
    for (int i = 0; i < 3; ++i) board_run_frame(0);
    // The counter at 0x400000 matches the three frames run, so the four byte lanes were joined
    // back into a working program.
    EXPECT_EQ(ram32(0x400000), 3u);
    fs::remove_all(d);
}

TEST_F(BoardRomSet, EditionInformation) {
    EXPECT_STREQ(board_set_name(0), "zephrak");
    EXPECT_STREQ(board_set_name(1), "zephrakx");
    // Numbers outside the two editions give an empty string, not a null pointer.
    EXPECT_STREQ(board_set_name(2), "");
    EXPECT_STREQ(board_set_name(-1), "");
    EXPECT_STREQ(board_version_text(0), "Ver 1.3A 2001/04/11");
    EXPECT_STREQ(board_version_text(1), "Extra Version, Ver 1.4B 2001/06/02");
    EXPECT_STREQ(board_version_text(5), "");
    EXPECT_EQ(path_is_zip("a.zip"), 1);
    EXPECT_EQ(path_is_zip("A.ZiP"), 1);
    // The extension alone, with no name before it, does not count as an archive path.
    EXPECT_EQ(path_is_zip(".zip"), 0);
    EXPECT_EQ(path_is_zip("zip"), 0);
    EXPECT_EQ(path_is_zip("a.zipx"), 0);
    // Every manifest file is told apart by its checksum.
    std::map<std::uint32_t, int> seen;
    for (const auto& row : PROGRAM_ROMS)
        for (const RomEntry& e : row) ++seen[e.crc];
    for (const RomEntry& e : SHARED_ROMS) ++seen[e.crc];
    // Eight program files and ten shared ones give 18 different checksums. A duplicate would make
    // the lookup of renamed members by checksum ambiguous.
    EXPECT_EQ(seen.size(), 18u);
}

}  // namespace
