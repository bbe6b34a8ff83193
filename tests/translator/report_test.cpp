// The conformance report on the generated ROM sets of both editions,
// against the editions' own manifests. It translates by the rules alone,
// so what a manifest states and the rules do not give shows up as a
// difference with the rule behind it, where the seeded build agrees by
// construction.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "tests/common/run_tool.h"
#include "tests/game/machine_set.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct Edition {
    int number;
    const char* prefix;
    const char* manifest;
};
constexpr Edition editions[] = {{0, "orig", "original.json"}, {1, "extra", "extra.json"}};

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The lines of one page's block.
std::string page_block(const std::string& report, const std::string& base) {
    const size_t at = report.find("\npage " + base + "\n");
    if (at == std::string::npos) return {};
    const size_t end = report.find("\npage ", at + 1);
    return report.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

class ConformanceReport : public ::testing::Test {
protected:
    std::string root;
    void SetUp() override { root = machine_set::temp_dir("report"); }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    // Translates the edition's generated set against `manifest`; the report
    // goes to `report`.
    int translate(const Edition& e, const std::string& manifest, const std::string& report,
                  const std::string& extra = "") {
        const std::string set = machine_set::write_set(root + "/" + e.prefix, e.number);
        std::vector<std::string> argv = {ZK_TRANSLATE,
                                         "--romset",
                                         set,
                                         "--edition",
                                         std::to_string(e.number),
                                         "--prefix",
                                         e.prefix,
                                         "--out",
                                         root + "/out_" + e.prefix,
                                         "--manifest",
                                         manifest,
                                         "--report",
                                         report};
        for (const std::string& w : run_tool::words(extra)) argv.push_back(w);
        return run_tool::run(argv, root + "/stdout.txt", root + "/stderr.txt");
    }
};

TEST_F(ConformanceReport, RunsUnseededOnTheGeneratedSetsOfBothEditions) {
    for (const Edition& e : editions) {
        SCOPED_TRACE(e.prefix);
        const std::string manifest = std::string(ZK_MANIFEST_DIR) + "/" + e.manifest;
        const std::string report_path = std::string(ZK_REPORT_DIR) + "/conformance_" + e.prefix + ".txt";
        ASSERT_EQ(translate(e, manifest, report_path), 0) << run_tool::output(root + "/stderr.txt");
        const std::string report = slurp(report_path);
        EXPECT_NE(report.find("translated by the rules alone"), std::string::npos) << report.substr(0, 400);
        EXPECT_NE(report.find("the build, seeded with the manifest: "), std::string::npos);
        // The manifest's figures are compared, page by page: the test program
        // fills one page, and every other page of the edition is reported.
        std::ifstream in(manifest);
        const json doc = json::parse(in);
        EXPECT_NE(report.find("edition: pages 1, the manifest states " + std::to_string(doc["pages"].size())),
                  std::string::npos);
        for (const json& page : doc["pages"]) {
            const std::string block = page_block(report, page["base"].get<std::string>());
            EXPECT_FALSE(block.empty()) << page["base"];
            if (page["base"] != "0x000000") {
                EXPECT_NE(block.find("not built"), std::string::npos) << block;
            }
        }
        const std::string page0 = page_block(report, "0x000000");
        EXPECT_NE(page0.find(", the manifest states 410\n"), std::string::npos) << page0;
        // The listed entries that the rules do not find, each with why.
        EXPECT_NE(page0.find("stated but not built"), std::string::npos) << page0;
        EXPECT_NE(page0.find(": no rule reaches it as code\n"), std::string::npos) << page0;
    }
}

TEST_F(ConformanceReport, NamesTheRuleBehindADifferencePutThereOnPurpose) {
    const Edition& e = editions[1];
    std::ifstream in(std::string(ZK_MANIFEST_DIR) + "/" + e.manifest);
    json doc = json::parse(in);
    // In the test program 0x000400 is the start vector's target, 0x00040E
    // the head of the main loop (ADDQ.L #1,D7) and 0x000410 the MOVE.L
    // after it: the manifest says 0x000410 is an entry, 0x00040E a tail
    // step and the page has an RTS, which the program does not give.
    for (json& page : doc["pages"])
        if (page["base"] == "0x000000") {
            page["entries"]["listed"] = json::parse(R"([{"pc": "0x000400"}, {"pc": "0x000410"}])");
            page["interpreted"]["steps"] = json::parse(R"([{"pc": "0x00040E", "form": "tail"}])");
            page["figures"]["rts"] = 1;  // the program returns by RTE only
        }
    const std::string manifest = root + "/planted.json";
    std::ofstream(manifest) << doc.dump(1);

    ASSERT_EQ(translate(e, manifest, root + "/rules.txt"), 0) << run_tool::output(root + "/stderr.txt");
    const std::string rules = page_block(slurp(root + "/rules.txt"), "0x000000");
    EXPECT_NE(rules.find("listed entries: 1 stated but not built (0x000410)\n"
                         "    0x000410: code, but no entry rule makes it an entry\n"),
              std::string::npos)
        << rules;
    EXPECT_NE(rules.find("    0x00040E: stated tail, translated natively (00040E: 5287 ADDQ (2 bytes))\n"),
              std::string::npos)
        << rules;
    EXPECT_NE(rules.find("  RTS 0, the manifest states 1;"), std::string::npos) << rules;
    // Interpreted PCs the manifest does not name come with their form's rule.
    const size_t sr = rules.find("    0x000408: interpreted tail, not stated: ");
    ASSERT_NE(sr, std::string::npos) << rules;
    EXPECT_TRUE(rules.substr(sr, rules.find('\n', sr) - sr).ends_with("; tail: the interpreter ends a block after it"))
        << rules;

    // The build's translation differs from the planted manifest where the
    // generated set cannot meet the edition's figures: the default run
    // above still succeeded, --strict fails and names the report.
    const std::string strict = root + "/strict.txt";
    EXPECT_NE(translate(e, manifest, strict, "--strict"), 0);
    EXPECT_NE(run_tool::output(root + "/stderr.txt").find("; the report " + strict + " lists them all.\n"),
              std::string::npos)
        << run_tool::output(root + "/stderr.txt");
    const std::string listed = slurp(strict);
    const size_t differences = listed.find("\nthe build against the manifest: ");
    ASSERT_NE(differences, std::string::npos) << listed.substr(0, 400);
    EXPECT_NE(listed.find("\n    entry PCs ", differences), std::string::npos) << listed.substr(0, 1000);
    EXPECT_NE(listed.find(", the manifest states " + std::to_string(doc["totals"]["entry_pcs"].get<int>()) + "\n",
                          differences),
              std::string::npos)
        << listed.substr(0, 1000);

    // The build's own translation takes both as given.
    ASSERT_EQ(translate(e, manifest, root + "/seeded.txt", "--report-seeded"), 0)
        << run_tool::output(root + "/stderr.txt");
    const std::string seeded = page_block(slurp(root + "/seeded.txt"), "0x000000");
    EXPECT_NE(seeded.find("listed entries: as the manifest states\n"), std::string::npos) << seeded;
    EXPECT_EQ(seeded.find("0x00040E: stated"), std::string::npos) << seeded;
    EXPECT_NE(seeded.find("0x00040E/tail"), std::string::npos) << seeded;
}

}  // namespace
