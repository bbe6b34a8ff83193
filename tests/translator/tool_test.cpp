// The translator run on a user's ROM set (a generated folder set holding
// the basics fixture as its program): it checks the set with the board's
// loader, refuses a damaged file in one sentence, writes the units and the
// counts, and reports conformance against a manifest, by the rules alone
// or as seeded for the build.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "board/loader/rom_manifest.h"
#include "host/testing.h"
#include "tests/board/romset_fixture.h"
#include "tests/common/run_tool.h"
#include "tests/translator/lockstep.h"

TRANSLATED_FIXTURE(basics);
extern const unsigned char tr_interpreted_bin[];
extern const std::size_t tr_interpreted_bin_size;

namespace {

namespace fs = std::filesystem;

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A manifest for page 0x000000 of the fixture: what the translation gives,
// and statements it does not meet (an odd entry PC, one tail step of five)
// or that it follows (an instruction the manifest leaves to the interpreter).
constexpr const char* MANIFEST = R"({
  "edition": "original", "set": "zephrak",
  "pages": [
    { "base": "0x000000", "slot": 0, "unit": "0x00", "function": "orig_page_000000",
      "entries": { "lowest": "0x000400",
                   "listed": [ { "pc": "0x000400", "class": "vector" }, { "pc": "0x000401" } ] },
      "interpreted": { "steps": [ { "pc": "0x000414", "form": "tail" },
                                  { "pc": "0x000418", "form": "inline", "length": 6 },
                                  { "pc": "0x00041E", "form": "tail" } ] },
      "spins": [ { "pc": "0x0004A2", "cycles": 10 } ] },
    { "base": "0x002000", "fall_through_out": "0x004000" },
    { "base": "0x004000", "fall_through_in": [ "0x002000" ] }
  ]
})";

class TranslatorTool : public ::testing::Test {
protected:
    std::string root;
    void SetUp() override {
        root = zkhost::test::make_temp_folder("zk_translate_");
        ASSERT_FALSE(root.empty());
        // The program ROM: byte k of every 32-bit word in file k.
        romgen::Bytes rom(0x200000, 0);
        std::memcpy(rom.data(), tr_basics_bin, tr_basics_bin_size);
        std::vector<romgen::Bytes> files(14);
        std::vector<romgen::Member> members;
        for (int k = 0; k < 4; ++k) {
            files[k].resize(0x80000);
            for (std::size_t j = 0; j < 0x80000; ++j) files[k][j] = rom[4 * j + std::size_t(k)];
            romgen::force_crc(files[k], PROGRAM_ROMS[0][k].crc);
            members.push_back({PROGRAM_ROMS[0][k].name, &files[k]});
        }
        for (int k = 0; k < 10; ++k) {
            files[4 + k] = romgen::make_file(SHARED_ROMS[k], std::uint32_t(k));
            members.push_back({SHARED_ROMS[k].name, &files[4 + k]});
        }
        ASSERT_TRUE(romgen::write_folder(root + "/zephrak", members));
        std::ofstream(root + "/manifest.json") << MANIFEST;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    // `runner`, where given, runs zk_translate as the build does.
    int translate(const std::string& extra, const std::vector<std::string>& runner = {}) {
        std::vector<std::string> argv = runner;
        for (const std::string& w : run_tool::words(std::string("--romset ") + root +
                                                    "/zephrak --edition 0 "
                                                    "--prefix orig --out " +
                                                    root + "/out " + extra))
            argv.push_back(w);
        argv.insert(argv.begin() + std::ptrdiff_t(runner.size()), ZK_TRANSLATE);
        return run_tool::run(argv, root + "/stdout.txt", root + "/stderr.txt");
    }
};

TEST_F(TranslatorTool, TranslatesTheSetAndReportsAgainstTheManifest) {
    ASSERT_EQ(translate("--manifest " + root + "/manifest.json --report " + root + "/report.txt"), 0)
        << run_tool::output(root + "/stderr.txt");
    const std::string unit = slurp(root + "/out/orig_unit_00.cpp");
    EXPECT_NE(unit.find("u32 orig_page_000000(u32 pc)"), std::string::npos);
    EXPECT_NE(unit.find("u32 orig_page_002000(u32 pc)"), std::string::npos);
    EXPECT_TRUE(fs::exists(root + "/out/orig_unit_1f.cpp"));
    const std::string table = slurp(root + "/out/orig_table.cpp");
    EXPECT_NE(table.find("orig_native_instructions = "), std::string::npos);
    EXPECT_EQ(table.find("orig_page_table"), std::string::npos) << "the edition's table comes from its page list";

    const std::string report = slurp(root + "/report.txt");
    const std::string page0 =
        report.substr(report.find("page 0x000000"), report.find("page 0x002000") - report.find("page 0x000000"));
    EXPECT_NE(page0.find("listed entries: 1 stated but not built (0x000401)\n    0x000401: an odd PC, never code\n"),
              std::string::npos)
        << page0;
    // Translated by the rules alone, the manifest's two native instructions
    // stay native, and each interpreted PC it leaves out says why it is one.
    EXPECT_NE(page0.find("inline steps: 1 stated but not built (0x000418)"), std::string::npos) << page0;
    EXPECT_NE(page0.find("    0x000418: stated inline, translated natively (000418: 52B9 ADDQ (6 bytes))\n"),
              std::string::npos)
        << page0;
    EXPECT_NE(page0.find("    0x00041E: stated tail, translated natively (00041E: 720F MOVEQ (2 bytes))\n"),
              std::string::npos)
        << page0;
    EXPECT_NE(page0.find("    0x000490: interpreted tail, not stated: "), std::string::npos) << page0;
    EXPECT_EQ(page0.find("0x000414: stated"), std::string::npos) << "0x000414 is the tail step stated";
    EXPECT_NE(page0.find("after a tail step 1,"), std::string::npos) << page0;
    EXPECT_NE(page0.find("spins: as the manifest states"), std::string::npos) << page0;
    EXPECT_NE(page0.find("constant bus addresses: 2 (the manifest gives no figure) sites; addresses 1 built but not "
                         "stated (0x440010)"),
              std::string::npos)
        << page0;
    const std::string page2 =
        report.substr(report.find("page 0x002000"), report.find("page 0x004000") - report.find("page 0x002000"));
    EXPECT_NE(page2.find("constant bus addresses: 0 (the manifest gives no figure) sites\n"), std::string::npos)
        << page2;
    EXPECT_NE(report.find("fall-through: as the manifest states (0x004000), at 0x004006"), std::string::npos) << report;
    EXPECT_NE(report.find("pages running into it: as the manifest states\n"), std::string::npos) << report;
    EXPECT_NE(report.find("out-of-page targets:"), std::string::npos);

    // The build's own translation, seeded: the manifest's steps agree by
    // construction; the units are the same whichever report is asked for.
    ASSERT_EQ(translate("--manifest " + root + "/manifest.json --report " + root + "/seeded.txt --report-seeded"), 0)
        << run_tool::output(root + "/stderr.txt");
    EXPECT_EQ(slurp(root + "/out/orig_unit_00.cpp"), unit);
    const std::string seeded = slurp(root + "/seeded.txt");
    const std::string seeded0 =
        seeded.substr(seeded.find("page 0x000000"), seeded.find("page 0x002000") - seeded.find("page 0x000000"));
    EXPECT_NE(seeded0.find("tail steps: 4 built but not stated (0x000490 0x0004B4 0x0004C8 0x0004D0)"),
              std::string::npos)
        << seeded0;
    // The manifest's interpreted PC is left to the interpreter.
    EXPECT_NE(seeded0.find("inline steps: as the manifest states"), std::string::npos) << seeded0;
    EXPECT_NE(seeded0.find("0x000418/inline"), std::string::npos) << seeded0;
    // ... in the form it gives, the next PC then entering the page.
    EXPECT_NE(seeded0.find("0x00041E/tail"), std::string::npos) << seeded0;
    EXPECT_NE(seeded0.find("after a tail step 2,"), std::string::npos) << seeded0;
}

// The build's translation against the manifest: the odd entry PC it lists
// can never be one, so --strict fails, its files still written, where the
// default run only says so; without that PC --strict passes.
TEST_F(TranslatorTool, StrictFailsWhereTheBuildDiffersFromTheManifest) {
    const std::string manifest = root + "/manifest.json", report = root + "/report.txt";
    const std::string args = "--manifest " + manifest + " --report " + report;
    const std::string said = "zk_translate: orig: the translation differs from the manifest " + manifest +
                             " in 1 place (page 0x000000: listed entry 0x000401 is none); the report " + report +
                             " lists them all.\n";
    ASSERT_EQ(translate(args), 0) << run_tool::output(root + "/stderr.txt");
    EXPECT_EQ(run_tool::output(root + "/stderr.txt"), said);
    fs::remove(report);
    fs::remove(root + "/out/orig_table.cpp");
    EXPECT_NE(translate(args + " --strict"), 0);
    EXPECT_EQ(run_tool::output(root + "/stderr.txt"), said);
    EXPECT_TRUE(fs::exists(root + "/out/orig_table.cpp"));
    EXPECT_NE(slurp(report).find("\nthe build against the manifest: 1 difference (zk_translate --strict fails)\n"
                                 "    page 0x000000: listed entry 0x000401 is none\n"),
              std::string::npos)
        << slurp(report);

    std::string kept = MANIFEST;
    const std::string odd = R"(, { "pc": "0x000401" })";
    ASSERT_NE(kept.find(odd), std::string::npos);
    kept.erase(kept.find(odd), odd.size());
    std::ofstream(root + "/kept.json") << kept;
    ASSERT_EQ(translate("--manifest " + root + "/kept.json --report " + report + " --strict"), 0)
        << run_tool::output(root + "/stderr.txt");
    EXPECT_EQ(run_tool::output(root + "/stderr.txt"), "");
    EXPECT_NE(slurp(report).find("\nthe build against the manifest: as the manifest states\n"), std::string::npos);
}

// In the build zk_translate runs under translate.cmake: what it says turns
// into a CMake warning that names the report (CMake wraps its lines), and a
// failed run (--strict, which the build's option adds) into an error.
TEST_F(TranslatorTool, TheBuildShowsADifferenceAsAWarningAndStrictAsAnError) {
    if (zkhost::test::windows())
        GTEST_SKIP() << "the build's CMake is a program of the build machine, which runs no Windows program";
    const std::vector<std::string> runner = {ZK_CMAKE, "-P", ZK_TRANSLATE_SCRIPT, "--"};
    const std::string report = root + "/report.txt";
    const std::string args = "--manifest " + root + "/manifest.json --report " + report;
    ASSERT_EQ(translate(args, runner), 0) << run_tool::output(root + "/stderr.txt");
    const std::string warning = run_tool::output(root + "/stderr.txt");
    EXPECT_TRUE(warning.starts_with("CMake Warning at ")) << warning;
    EXPECT_NE(warning.find(report), std::string::npos) << warning;
    EXPECT_NE(run_tool::output(root + "/stdout.txt").find("zk_translate: orig: "), std::string::npos);

    EXPECT_NE(translate(args + " --strict", runner), 0);
    const std::string error = run_tool::output(root + "/stderr.txt");
    EXPECT_TRUE(error.starts_with("CMake Error at ")) << error;
    EXPECT_NE(error.find(report), std::string::npos) << error;
}

// Every instruction the translation leaves to the interpreter is named as
// the disassembler writes it, the kinds the translator has no name for too.
TEST_F(TranslatorTool, NamesEachInterpretedInstructionAsTheDisassemblerWritesIt) {
    const std::string rom = root + "/interpreted.bin";
    std::ofstream(rom, std::ios::binary)
        .write(reinterpret_cast<const char*>(tr_interpreted_bin), std::streamsize(tr_interpreted_bin_size));
    ASSERT_EQ(run_tool::run({ZK_TRANSLATE, "--rom", rom, "--prefix", "fx_names", "--units", "1", "--out",
                             root + "/names", "--report", root + "/names.txt"},
                            root + "/stdout.txt"),
              0)
        << run_tool::output(root + "/stdout.txt");
    const std::string report = slurp(root + "/names.txt");
    const struct {
        const char* pc;
        const char* text;
    } cases[] = {
        {"0x000400", "bfextu D0 {4:8}, D1"}, {"0x000404", "move D0, CCR"},        {"0x000406", "move CCR, D0"},
        {"0x000408", "ori #$1, CCR"},        {"0x00040C", "andi #$fe, CCR"},      {"0x000410", "eori #$1, CCR"},
        {"0x000414", "cmp2.l (A0), D0"},     {"0x000418", "chk2.w (A0), D1"},     {"0x00041C", "tas D0"},
        {"0x00041E", "mulu.l D1, D2"},       {"0x000422", "divu.l D1, D2"},       {"0x000426", "pack D0, D1, #$0"},
        {"0x00042A", "unpk D0, D1, #$0"},    {"0x00042E", "movep.w ($0,A0), D0"},
    };
    for (const auto& c : cases)
        EXPECT_NE(report.find(std::string("\n    ") + c.pc + ": " + c.text + ": "), std::string::npos) << c.text << "\n"
                                                                                                       << report;
}

TEST_F(TranslatorTool, RefusesADamagedFileInOneSentence) {
    romgen::Bytes p2 = romgen::read_all(root + "/zephrak/zk13a_p2.bin");
    p2[100] ^= 1;
    ASSERT_TRUE(romgen::write_file(root + "/zephrak/zk13a_p2.bin", p2));
    EXPECT_NE(translate(""), 0);
    EXPECT_EQ(run_tool::output(root + "/stderr.txt"), "zk_translate: zk13a_p2.bin has a bad checksum.\n");
    EXPECT_FALSE(fs::exists(root + "/out/orig_table.cpp"));
}

// A second run leaves an unchanged unit as it is (the same file, so nothing
// rebuilds) and replaces the ones that differ, shorter or longer.
TEST_F(TranslatorTool, RewritesOnlyTheUnitsThatChanged) {
    ASSERT_EQ(translate(""), 0) << run_tool::output(root + "/stderr.txt");
    const std::string out = root + "/out/", kept = out + "orig_unit_00.cpp";
    const std::string shorter = out + "orig_unit_05.cpp", longer = out + "orig_unit_06.cpp";
    const std::string text = slurp(shorter), text6 = slurp(longer);
    // Dated an hour back, the kept unit shows any rewrite by a new time.
    fs::last_write_time(kept, fs::file_time_type::clock::now() - std::chrono::hours(1));
    // As the file system keeps it (Windows keeps 100 ns steps).
    const auto before = fs::last_write_time(kept);
    std::ofstream(shorter, std::ios::binary) << "stale";
    std::ofstream(longer, std::ios::binary) << text6 << "// more";
    ASSERT_EQ(translate(""), 0) << run_tool::output(root + "/stderr.txt");
    EXPECT_EQ(fs::last_write_time(kept), before);
    EXPECT_EQ(slurp(shorter), text);
    EXPECT_EQ(slurp(longer), text6);
    for (const auto& e : fs::directory_iterator(out)) EXPECT_EQ(e.path().extension(), ".cpp") << e.path();
}

}  // namespace
