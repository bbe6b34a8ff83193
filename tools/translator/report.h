// Page manifests (translated/manifests/format.md) as the translator uses
// them: seeds and interpreted PCs going in, the conformance report of the
// translation coming out. Private to the translator.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/translator/program.h"

namespace zkt {

struct ManifestStep {
    u32 pc = 0;
    std::optional<Step> form;  // none: not stated, or a form the manifest does not name
};

struct ManifestPage {
    u32 base = 0;
    std::optional<int> entry_count;
    std::optional<u32> lowest, highest;
    std::vector<u32> entries;  // listed entry PCs
    std::optional<int> interpreted_count, inline_count, tail_count;
    std::vector<ManifestStep> steps;
    std::vector<u32> spins;
    bool spins_stated = false;
    std::optional<u32> fall_through_out;
    std::optional<std::vector<u32>> fall_through_in;  // pages running into this one
    std::optional<int> out_targets, out_sites;
    std::vector<u32> out_listed;
    std::optional<int> bus_sites;
    std::vector<u32> bus_listed;
    std::map<std::string, int> figures;                // "figures", integers only
    std::optional<std::map<int, int>> inline_lengths;  // bytes -> steps
};

// Figures stated for the pages of an address range (the whole edition's
// beyond its totals, or a "by_range" group): counts by name, and the
// histogram of inline step lengths.
struct ManifestGroup {
    std::string name;
    u32 lo = 0, hi = 0;
    std::map<std::string, int> counts;
    std::optional<std::map<int, int>> inline_lengths;
};

struct Manifest {
    std::vector<ManifestPage> pages;
    std::optional<int> pages_total, entry_total, interpreted_total, native_total, inline_total, tail_total;
    std::map<std::string, int> entry_origins;  // edition-wide entry PCs by origin, as stated
    std::vector<ManifestGroup> groups;         // the edition's own first
};

bool load_manifest(const std::string& path, Manifest& m, std::string& error);
// Seeds, interpreted PCs and the pages to translate.
void apply_manifest(const Manifest& m, Options& opt);
// What --strict refuses: each difference between the build's translation
// and the manifest in the edition's totals, in a page's entries or in its
// interpreted PCs, one line each; none when the two agree.
std::vector<std::string> manifest_differences(const Program& built, const Manifest& m);
// One block per page: each figure "as the manifest states" or the
// difference, each difference with the rule behind it; first the build's
// differences from the manifest. `p` is the
// translation compared; `seeded`, where given, is the build's translation,
// seeded with the manifest, which `p` was made without.
std::string conformance_report(const Program& p, const Manifest* m, const Program* seeded = nullptr);

}  // namespace zkt
