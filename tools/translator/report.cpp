// Reading a page manifest and reporting how the translation compares.
#include "tools/translator/report.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>

#include "cpu/dasm/dasm.h"
#include "host/paths.h"

namespace zkt {

namespace {

using json = nlohmann::json;

// Only strings count as addresses: a JSON number gives nothing, and so does a bare "0x", since at
// least one character must follow the prefix. "0x0012A4" gives 0x12A4. The callers take an empty
// result as a member that was not stated.
std::optional<u32> address(const json& j) {
    if (!j.is_string()) return std::nullopt;
    const std::string s = j.get<std::string>();
    if (s.size() < 3 || s[0] != '0' || (s[1] != 'x' && s[1] != 'X')) return std::nullopt;
    char* end = nullptr;
    unsigned long v = std::strtoul(s.c_str() + 2, &end, 16);
    // The end pointer must have reached the terminator, so "0x12zz" is refused rather than read as
    // 0x12. The bound matters where unsigned long has 64 bits, as the cast to u32 would otherwise
    // drop the upper half without a sign.
    if (*end != '\0' || v > 0xFFFFFFFFul) return std::nullopt;
    return u32(v);
}

// An absent key, a value that is no integer and a parent that is no object all give an empty
// result, so callers may pass whatever member they found. Empty stays distinct from a stated 0,
// which is compared like any other figure.
std::optional<int> count(const json& j, const char* key) {
    if (!j.is_object() || !j.contains(key) || !j[key].is_number_integer()) return std::nullopt;
    return j[key].get<int>();
}

// Six digits cover the 24-bit address space, and a larger value simply prints longer. Some
// comparisons below are made on this text instead of the numbers, so both sides must go through
// this function.
std::string hx(u32 v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%06X", v);
    return b;
}

// "as the manifest states", or what differs, listing a few PCs of each side.
std::string compare_sets(const std::set<u32>& built, const std::set<u32>& stated) {
    // set_difference needs both ranges sorted, which std::set provides. The results are ascending
    // too, so a shortened list shows the lowest addresses.
    std::vector<u32> missing, extra;
    std::set_difference(stated.begin(), stated.end(), built.begin(), built.end(), std::back_inserter(missing));
    std::set_difference(built.begin(), built.end(), stated.begin(), stated.end(), std::back_inserter(extra));
    if (missing.empty() && extra.empty()) return "as the manifest states";
    auto list = [](const std::vector<u32>& v) {
        std::string s;
        for (size_t i = 0; i < v.size() && i < 8; ++i) s += (i ? " " : "") + hx(v[i]);
        if (v.size() > 8) s += " ...";
        return s;
    };
    std::string s;
    // Both halves can appear, joined by a semicolon. With 0x1000 and 0x1004 built and 0x1000 and
    // 0x1008 stated, the text reports 0x001008 as not built and 0x001004 as not stated.
    if (!missing.empty()) s += std::to_string(missing.size()) + " stated but not built (" + list(missing) + ")";
    if (!extra.empty())
        s += std::string(s.empty() ? "" : "; ") + std::to_string(extra.size()) + " built but not stated (" +
             list(extra) + ")";
    return s;
}

// Built 12 against stated 12 gives "as the manifest states (12)"; against 14 it gives "12, the
// manifest states 14". Where nothing is stated the built figure is still printed, with a note, and
// does not read as a difference.
std::string compare_count(size_t built, std::optional<int> stated) {
    if (!stated) return std::to_string(built) + " (the manifest gives no figure)";
    if (int(built) == *stated) return "as the manifest states (" + std::to_string(built) + ")";
    return std::to_string(built) + ", the manifest states " + std::to_string(*stated);
}

// JSON keys are strings, so each length is converted: {"2": 4, "4": 1, "6": 0} becomes 2 to 4 and
// 4 to 1. Zero counts are dropped because the built histograms hold only lengths that occur, and
// compare_lengths tests the two maps for equality.
std::map<int, int> lengths_of(const json& h) {
    std::map<int, int> lengths;
    for (auto& [k, v] : h.items())
        if (v.is_number_integer() && v.get<int>() != 0) lengths[std::atoi(k.c_str())] = v.get<int>();
    return lengths;
}

// Every integer member is kept under its own name, known or not; group_line later looks up the
// keys it can compute and ignores the rest. The inline lengths are an object, so they pass by that
// loop and are read on their own.
ManifestGroup read_group(const std::string& name, u32 lo, u32 hi, const json& j) {
    ManifestGroup g;
    g.name = name;
    g.lo = lo;
    g.hi = hi;
    for (auto& [k, v] : j.items())
        if (v.is_number_integer()) g.counts[k] = v.get<int>();
    if (j.contains("inline_lengths") && j["inline_lengths"].is_object())
        g.inline_lengths = lengths_of(j["inline_lengths"]);
    return g;
}

// One page's members; members already set (from the page itself) stay.
void read_page(const json& jp, ManifestPage& pg) {
    // Each member here is filled only while it is still empty, which lets load_manifest call this
    // twice for one page, first with the page itself and then with the edition-wide figures. A
    // member added without that test would let the second call overwrite or double the first.
    if (jp.contains("entries")) {
        const json& e = jp["entries"];
        if (!pg.entry_count) pg.entry_count = count(e, "count");
        if (!pg.lowest && e.contains("lowest")) pg.lowest = address(e["lowest"]);
        if (!pg.highest && e.contains("highest")) pg.highest = address(e["highest"]);
        if (pg.entries.empty() && e.contains("listed") && e["listed"].is_array())
            for (const json& x : e["listed"])
                if (x.is_object() && x.contains("pc"))
                    if (auto pc = address(x["pc"])) pg.entries.push_back(*pc);
    }
    if (jp.contains("interpreted")) {
        const json& e = jp["interpreted"];
        if (!pg.interpreted_count) pg.interpreted_count = count(e, "count");
        if (!pg.inline_count) pg.inline_count = count(e, "inline");
        if (!pg.tail_count) pg.tail_count = count(e, "tail");
        if (pg.steps.empty() && e.contains("steps") && e["steps"].is_array())
            for (const json& x : e["steps"]) {
                // A step without a readable PC is passed over and does not fail the manifest; the
                // stated step count is a separate figure and is not adjusted.
                if (!x.is_object() || !x.contains("pc")) continue;
                auto pc = address(x["pc"]);
                if (!pc) continue;
                ManifestStep st;
                st.pc = *pc;
                // A step with no form string keeps an empty form. That has two readings later:
                // stated_form compares it as inline, while apply_manifest passes the empty form on
                // and so fixes none.
                if (x.contains("form") && x["form"].is_string()) st.form = step_of_form(x["form"].get<std::string>());
                pg.steps.push_back(st);
            }
    }
    if (!pg.spins_stated && jp.contains("spins") && jp["spins"].is_array()) {
        // The flag separates an empty list, which states that the page has no spins, from a
        // manifest that says nothing about them. The vector alone could not tell page_spins which
        // of the two it has.
        pg.spins_stated = true;
        for (const json& x : jp["spins"])
            if (x.is_object() && x.contains("pc"))
                if (auto pc = address(x["pc"])) pg.spins.push_back(*pc);
    }
    if (!pg.fall_through_out && jp.contains("fall_through_out")) pg.fall_through_out = address(jp["fall_through_out"]);
    if (!pg.fall_through_in && jp.contains("fall_through_in") && jp["fall_through_in"].is_array()) {
        // The optional is set before the loop, so an empty array still counts as a statement: no
        // page runs into this one.
        pg.fall_through_in.emplace();
        for (const json& x : jp["fall_through_in"])
            if (auto b = address(x)) pg.fall_through_in->push_back(*b);
    }
    if (jp.contains("out_of_page")) {
        const json& e = jp["out_of_page"];
        if (!pg.out_targets) pg.out_targets = count(e, "targets");
        if (!pg.out_sites) pg.out_sites = count(e, "sites");
        if (pg.out_listed.empty() && e.contains("listed") && e["listed"].is_array())
            for (const json& x : e["listed"])
                if (x.is_object() && x.contains("target"))
                    if (auto t = address(x["target"])) pg.out_listed.push_back(*t);
    }
    // try_emplace leaves an existing key alone, so a figure from the page's own record outlasts
    // the same figure from the second call.
    if (jp.contains("figures") && jp["figures"].is_object())
        for (auto& [k, v] : jp["figures"].items())
            if (v.is_number_integer()) pg.figures.try_emplace(k, v.get<int>());
    // The lengths may stand under either member. The interpreted block is tried first, and once it
    // has filled the lengths the figures block is not consulted; a null pointer stands for a
    // member the page lacks.
    for (const json* h :
         {jp.contains("interpreted") ? &jp["interpreted"] : nullptr, jp.contains("figures") ? &jp["figures"] : nullptr})
        if (!pg.inline_lengths && h && h->is_object() && h->contains("inline_lengths") &&
            (*h)["inline_lengths"].is_object()) {
            pg.inline_lengths = lengths_of((*h)["inline_lengths"]);
        }
    if (jp.contains("bus")) {
        const json& e = jp["bus"];
        if (!pg.bus_sites) pg.bus_sites = count(e, "sites");
        if (pg.bus_listed.empty() && e.contains("listed") && e["listed"].is_array())
            for (const json& x : e["listed"])
                if (x.is_object() && x.contains("address"))
                    if (auto a = address(x["address"])) pg.bus_listed.push_back(*a);
    }
}

}  // namespace

// Returns false with the reason in error. Pages are appended to m as they are read, so after a
// failure m may hold part of the manifest and must not be used. It reads in three stages: the page
// list, the totals with their ranges, then the extra page figures, which need the pages to be
// there already.
bool load_manifest(const std::string& path, Manifest& m, std::string& error) {
    std::ifstream in(zkhost::to_path(path), std::ios::binary);
    if (!in) {
        error = "cannot read the manifest " + path;
        return false;
    }
    // With exceptions turned off, a syntax error comes back as a discarded value, which the next
    // test turns into an error message instead of an exception through main.
    json j = json::parse(in, nullptr, false);
    if (j.is_discarded() || !j.is_object() || !j.contains("pages") || !j["pages"].is_array()) {
        error = "the manifest " + path + " is not a page manifest";
        return false;
    }
    for (const json& jp : j["pages"]) {
        // The base is what ties a stated page to a built one, so a page without a readable base
        // fails the whole manifest.
        auto base = jp.is_object() && jp.contains("base") ? address(jp["base"]) : std::nullopt;
        if (!base) {
            error = "a page of the manifest " + path + " has no base";
            return false;
        }
        ManifestPage pg;
        pg.base = *base;
        read_page(jp, pg);
        m.pages.push_back(pg);
    }
    if (j.contains("totals") && j["totals"].is_object()) {
        const json& t = j["totals"];
        m.pages_total = count(t, "pages");
        m.entry_total = count(t, "entry_pcs");
        m.interpreted_total = count(t, "interpreted");
        m.native_total = count(t, "native");
        m.inline_total = count(t, "inline");
        m.tail_total = count(t, "tail");
        if (t.contains("entry_origins") && t["entry_origins"].is_object())
            for (auto& [k, v] : t["entry_origins"].items())
                if (v.is_number_integer()) m.entry_origins[k] = v.get<int>();
        // The edition group spans the whole address range and has to be pushed before the ranges,
        // because edition_block recognises it by its place at the front of the list.
        m.groups.push_back(read_group("edition", 0, PC_MASK, t));
        if (t.contains("by_range") && t["by_range"].is_object())
            for (auto& [k, v] : t["by_range"].items()) {
                // A key such as "0x010000-0x01FFFF" splits into two addresses at the dash. Without
                // a dash, find gives npos: the first substr takes the whole key, and npos + 1
                // wraps to 0, so the second does as well and neither throws. The test that follows
                // then refuses the key.
                const size_t dash = k.find('-');
                auto lo = address(json(k.substr(0, dash))), hi = address(json(k.substr(dash + 1)));
                if (dash == std::string::npos || !lo || !hi || !v.is_object()) {
                    error = "the manifest " + path + " has a range \"" + k + "\" that is none";
                    return false;
                }
                m.groups.push_back(read_group("range " + k, *lo, *hi, v));
            }
    }
    // Figures the edition-wide statements give for a page fill what the
    // page itself does not state.
    if (j.contains("page_figures") && j["page_figures"].is_array())
        for (const json& jp : j["page_figures"]) {
            auto base = jp.is_object() && jp.contains("base") ? address(jp["base"]) : std::nullopt;
            // Unlike in the page list, an entry without a base is skipped here, and one whose base
            // matches no listed page adds nothing.
            if (!base) continue;
            for (ManifestPage& pg : m.pages)
                if (pg.base == *base) read_page(jp, pg);
        }
    return true;
}

// Turns the manifest into discovery options, so it has to run before discover. Its entries join
// the seeds already given, and its steps are forced to the interpreter. main applies it to the
// program's copy of the options, which keeps the command line's own copy free of it for the
// translation by the rules alone.
void apply_manifest(const Manifest& m, Options& opt) {
    std::set<u32> pages;
    for (const ManifestPage& pg : m.pages) {
        pages.insert(u32(page_slot(pg.base)));
        opt.seeds.insert(opt.seeds.end(), pg.entries.begin(), pg.entries.end());
        // The map entry alone hands the instruction to the interpreter, even where the form is
        // empty; the form only settles how it is handed over. If two steps name the same PC, the
        // later one holds.
        for (const ManifestStep& st : pg.steps) opt.interpreted[st.pc] = st.form;
    }
    // The manifest's pages replace the set and are not merged into it. An empty set means every
    // page to Program::translatable, so a manifest without pages must leave the earlier choice
    // standing.
    if (!pages.empty()) opt.pages = pages;
}

namespace {

// The entry-PC rules, one row per Origin in its order: the name the
// manifests give their totals, the rule, and the label of a page's count.
struct OriginRule {
    Origin origin;
    const char* key;
    const char* rule;
    const char* label;
};
constexpr OriginRule origin_rules[] = {
    {Origin::returned, "returned",
     "a constant target that a page returns: a transfer, a budget exit, a spin or a fall-through", "returned"},
    {Origin::return_address, "return_address", "the return address of a JSR or BSR", "return address"},
    {Origin::after_tail, "after_tail_step", "the PC after a tail step", "after a tail step"},
    {Origin::written_code, "written_code_address", "a code address the program writes as data", "written code address"},
    {Origin::computed_only, "computed_only", "an exception vector or a seed", "computed only"},
};
constexpr size_t origin_count = std::size(origin_rules);
// Row k must carry the Origin of value k, because origin_rule and the by_origin arrays index with
// the enum value directly. The second test compares the row count with the last enumerator plus
// one, so it relies on computed_only staying last in Origin: a new value belongs before it, with a
// row in the same place.
constexpr bool rows_follow_origin() {
    for (size_t k = 0; k < origin_count; ++k)
        if (origin_rules[k].origin != Origin(k)) return false;
    return origin_count == size_t(Origin::computed_only) + 1;
}
static_assert(rows_follow_origin(), "one row per Origin, in its order");

const OriginRule& origin_rule(Origin o) { return origin_rules[size_t(o)]; }

using OriginCounts = std::array<int, origin_count>;

// Adds to n without clearing it: edition_block sums all pages into one array, while page_entries
// starts a fresh one for each page. Each PC must be in p.entries, or at() throws; a page's entries
// are taken from that map, so they qualify.
void count_origins(const Program& p, const std::set<u32>& entries, OriginCounts& n) {
    for (u32 pc : entries) n[size_t(p.entries.at(pc))] += 1;
}

// The form a manifest states for a step; one it does not name counts as inline.
Step stated_form(const ManifestStep& st) { return st.form.value_or(Step::inline_step); }

const Insn* insn_at(const Program& p, u32 pc) {
    auto it = p.insns.find(pc);
    return it == p.insns.end() ? nullptr : &it->second;
}

// Why a PC the manifest names is not what it says: as far as the rules go.
std::string not_found(const Program& p, u32 pc) {
    // The tests run from the broadest reason to the narrowest, and the first that fits is the
    // answer. An instruction that exists but is no entry is told apart from an address no walk
    // reached, as the first needs an entry rule or a seed and the second was not found as code at
    // all.
    if (pc & 1) return "an odd PC, never code";
    if (!p.translatable(pc)) return "outside the pages translated";
    if (p.insns.count(pc)) return "code, but no entry rule makes it an entry";
    // upper_bound gives the first instruction after pc, so the one before it is the only candidate
    // to cover pc. With a six-byte instruction at 0x1000, the PC 0x1004 steps back to 0x1000 and
    // lies below 0x1006, hence inside it; 0x1006 does not.
    auto it = p.insns.upper_bound(pc);
    if (it != p.insns.begin()) {
        --it;
        if (pc < it->first + it->second.len) return "inside the instruction at " + hx(it->first);
    }
    return "no rule reaches it as code";
}

// The instruction as the disassembler writes it, with single spaces and
// without its note of the models that have it.
std::string disassembled(const Program& p, const Insn& in) {
    // The instruction must start inside the ROM, since the remaining size is an unsigned
    // subtraction. The walk admits only PCs below the ROM size, so decoded instructions meet this.
    // The copy stops at the semicolon, drops leading spaces and keeps one space of each run.
    char text[128] = {};
    dasm_from_bytes(text, in.pc, p.rom.bytes + in.pc, p.rom.size - in.pc, CPU_TYPE_68EC020);
    std::string out;
    for (const char* c = text; *c && *c != ';'; ++c)
        if (*c != ' ' || (!out.empty() && out.back() != ' ')) out += *c;
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// Why the translation leaves an instruction to the interpreter: the
// instruction and the rule the translator's decision recorded.
std::string interpreted_because(const Program& p, const Insn& in) {
    // The manifest comes first because its choice overrides whatever the rules would have said. A
    // translation by the rules alone has no forced PCs in its options, so there the rule itself is
    // shown. An instruction of length zero must be caught before the disassembly, as the decoder
    // refused it.
    if (p.opt.interpreted.count(in.pc) || in.rule == Rule::listed) return "the manifest leaves it to the interpreter";
    if (in.len == 0) return "the interpreter refuses the word, or its extension words leave the ROM";
    return disassembled(p, in) + ": " + rule_text(in.rule);
}

// Why an interpreted instruction has the form it has.
std::string form_because(const Program& p, const Insn& in) {
    // The manifest is given as the reason only where it fixes a form and the built step is on the
    // same side, tail or inline. If the two disagree, or no form was fixed, the explanation falls
    // through to the step's own properties.
    if (auto f = p.opt.interpreted.find(in.pc);
        f != p.opt.interpreted.end() && f->second && is_tail(*f->second) == is_tail(in.step))
        return std::string(step_form(in.step)) + ": the form the manifest gives";
    if (in.len == 0) return "tail: the code stops at a word the interpreter refuses";
    if (!is_tail(in.step)) return "inline: the interpreter does not end a block after it";
    if (in.step == Step::tail_end) return "tail: the interpreter ends a block after it and no code runs on after it";
    return "tail: the interpreter ends a block after it";
}

// "2 of 4, 1 of 6": steps by length in bytes.
std::string histogram(const std::map<int, int>& h) {
    std::string t;
    for (const auto& [len, n] : h) t += (t.empty() ? "" : ", ") + std::to_string(n) + " of " + std::to_string(len);
    return t.empty() ? std::string("none") : t;
}

// The maps are compared whole, so one length with another count is enough for both histograms to
// be printed side by side.
std::string compare_lengths(const std::map<int, int>& built, const std::map<int, int>& stated) {
    if (built == stated) return "as the manifest states (" + histogram(built) + ")";
    return histogram(built) + "; the manifest states " + histogram(stated);
}

// The figures a group states, each against the sum over its built pages.
std::string group_line(const Program& p, const ManifestGroup& g, bool edition) {
    // A page belongs to the group by its base address alone, with both bounds included, so a page
    // is counted whole or not at all. The sums are taken afresh from the built pages for each
    // group.
    size_t pages = 0, entries = 0, all = 0, inl = 0, tail = 0, spins = 0, falls = 0;
    std::map<int, int> lengths;
    for (const auto& [index, pg] : p.pages) {
        const u32 base = index << PAGE_SHIFT;
        if (base < g.lo || base > g.hi) continue;
        pages += 1;
        entries += pg.entries.size();
        all += pg.interpreted_inline.size() + pg.interpreted_tail.size();
        inl += pg.interpreted_inline.size();
        tail += pg.interpreted_tail.size();
        spins += pg.spins.size();
        // Adds 1 for a page that runs on into the next and 0 for one that does not.
        falls += pg.falls_through;
        for (u32 pc : pg.interpreted_inline) lengths[int(p.insns.at(pc).len)] += 1;
    }
    std::string line;
    // A figure the group does not state is left out altogether, where compare_count on its own
    // would print it with a note. Groups that state little therefore stay short.
    auto item = [&](const char* label, const char* key, size_t v) {
        auto it = g.counts.find(key);
        if (it == g.counts.end()) return;
        line += std::string(line.empty() ? "" : "; ") + label + " " + compare_count(v, it->second);
    };
    // For the edition these five are already in the first line of edition_block, so only the
    // figures that line lacks follow here.
    if (!edition) {
        item("pages", "pages", pages);
        item("entry PCs", "entry_pcs", entries);
        item("interpreted", "interpreted", all);
        item("inline", "inline", inl);
        item("tail", "tail", tail);
    }
    item("spins", "spins", spins);
    item("fall-throughs", "fall_throughs", falls);
    if (g.inline_lengths)
        line += std::string(line.empty() ? "" : "; ") + "inline step lengths " +
                compare_lengths(lengths, *g.inline_lengths);
    // A group with no figure this function can check yields an empty string, and no line with a
    // bare name appears in the report.
    return line.empty() ? line : g.name + ": " + line + "\n";
}

// Counts what the pages hold, not p.entries: a PC enters a page's set only if an instruction was
// decoded there.
size_t entry_count(const Program& p) {
    size_t n = 0;
    for (const auto& [index, pg] : p.pages) n += pg.entries.size();
    return n;
}

// One line per PC, the first few of a long list, then how many more.
void detail(std::string& out, const std::vector<std::pair<u32, std::string>>& lines) {
    // Of 45 lines the first 40 are printed, followed by "... and 5 more". The callers pass the
    // lines in PC order, so the cut falls on the highest addresses.
    constexpr size_t shown = 40;
    for (size_t i = 0; i < lines.size() && i < shown; ++i)
        out += "    " + hx(lines[i].first) + ": " + lines[i].second + "\n";
    if (lines.size() > shown) out += "    ... and " + std::to_string(lines.size() - shown) + " more\n";
}

}  // namespace

// An empty result means that everything compared here agrees; main warns on any other result, and
// fails with --strict. Figures the manifest omits are not compared. The order matters as main
// quotes the first difference: edition totals, then the manifest's pages in its own order, then
// built pages it does not list.
std::vector<std::string> manifest_differences(const Program& p, const Manifest& m) {
    std::vector<std::string> out;
    auto figure = [&](const std::string& what, size_t built, std::optional<int> stated) {
        if (stated && int(built) != *stated)
            out.push_back(what + " " + std::to_string(built) + ", the manifest states " + std::to_string(*stated));
    };
    size_t inline_steps = 0, tail_steps = 0;
    for (const auto& [index, pg] : p.pages) {
        inline_steps += pg.interpreted_inline.size();
        tail_steps += pg.interpreted_tail.size();
    }
    figure("pages", p.pages.size(), m.pages_total);
    figure("entry PCs", entry_count(p), m.entry_total);
    figure("interpreted instructions", p.interpreted_count(), m.interpreted_total);
    figure("inline steps", inline_steps, m.inline_total);
    figure("tail steps", tail_steps, m.tail_total);
    figure("native instructions", p.native_count(), m.native_total);
    std::set<u32> stated;
    for (const ManifestPage& s : m.pages) {
        stated.insert(u32(page_slot(s.base)));
        const std::string page = "page " + hx(s.base) + ": ";
        auto built = p.pages.find(u32(page_slot(s.base)));
        if (built == p.pages.end()) {
            // A missing page gives one difference and nothing more; its stated counts and lists
            // would only repeat the same fact.
            out.push_back(page + "not built");
            continue;
        }
        const Page& pg = built->second;
        figure(page + "entries", pg.entries.size(), s.entry_count);
        // Checked in one direction only: a built entry the manifest does not list is no difference
        // here, but it does show in the entry count where one is stated.
        for (u32 pc : s.entries)
            if (!pg.entries.count(pc)) out.push_back(page + "listed entry " + hx(pc) + " is none");
        // Compares the printed forms, so that a page without entries can read "none", which
        // differs from any stated address, and no iterator of an empty set is dereferenced.
        auto bound = [&](const char* which, bool lowest, const std::optional<u32>& stated) {
            if (!stated) return;
            const std::string built = pg.entries.empty() ? std::string("none")
                                      : lowest           ? hx(*pg.entries.begin())
                                                         : hx(*pg.entries.rbegin());
            if (built != hx(*stated))
                out.push_back(page + which + " entry " + built + ", the manifest states " + hx(*stated));
        };
        bound("lowest", true, s.lowest);
        bound("highest", false, s.highest);
        const std::set<u32> inl(pg.interpreted_inline.begin(), pg.interpreted_inline.end());
        const std::set<u32> tail(pg.interpreted_tail.begin(), pg.interpreted_tail.end());
        figure(page + "interpreted", inl.size() + tail.size(), s.interpreted_count);
        figure(page + "inline steps", inl.size(), s.inline_count);
        figure(page + "tail steps", tail.size(), s.tail_count);
        for (const ManifestStep& st : s.steps) {
            // Only the side has to agree, tail or inline. The set is chosen by the stated side, so
            // a PC interpreted in the other form is reported just like one translated natively or
            // not decoded.
            const bool as_tail = is_tail(stated_form(st));
            if ((as_tail ? tail : inl).count(st.pc)) continue;
            const std::string built_as = tail.count(st.pc)   ? "a tail step"
                                         : inl.count(st.pc)  ? "an inline step"
                                         : insn_at(p, st.pc) ? "native"
                                                             : "no instruction";
            out.push_back(page + "interpreted PC " + hx(st.pc) + " stated " + step_form(stated_form(st)) + ", built " +
                          built_as);
        }
    }
    // A manifest without pages does not restrict the translation, so in that case no built page is
    // held against it.
    if (!m.pages.empty())
        for (const auto& [index, pg] : p.pages)
            if (!stated.count(index)) out.push_back("page " + hx(index << PAGE_SHIFT) + ": built, but not stated");
    return out;
}

namespace {

// What was translated, and how: against the manifest, or by the rules alone
// beside the build seeded with it.
std::string heading(const Program& p, const Manifest* m, const Program* seeded) {
    std::string out = "Conformance of the translation (" + p.opt.prefix + ")\n";
    // The first line names which of three translations the report covers: by the rules alone
    // beside a seeded build, the seeded build itself, or, where neither line is added, one made
    // without a manifest.
    if (seeded)
        out += "translated by the rules alone: no entry of the manifest seeded, no step form forced\n";
    else if (m)
        out += "translated as built: the manifest's entries seeded and its step forms forced\n";
    out += "native instructions " + std::to_string(p.native_count()) + ", interpreted " +
           std::to_string(p.interpreted_count()) + "\n";
    if (seeded)
        out += "the build, seeded with the manifest: native instructions " + std::to_string(seeded->native_count()) +
               ", interpreted " + std::to_string(seeded->interpreted_count()) + ", entry PCs " +
               std::to_string(entry_count(*seeded)) + "\n";
    return out;
}

// What --strict would refuse in the build.
std::string build_against(const Program& built, const Manifest& m) {
    // Uses the same function as main's check, so the report and the exit status under --strict
    // cannot disagree about what differs.
    const std::vector<std::string> differences = manifest_differences(built, m);
    std::string out = "the build against the manifest: " +
                      (differences.empty() ? std::string("as the manifest states\n")
                                           : std::to_string(differences.size()) +
                                                 (differences.size() == 1 ? " difference" : " differences") +
                                                 " (zk_translate --strict fails)\n");
    for (const std::string& d : differences) out += "    " + d + "\n";
    return out;
}

// The edition's totals, its groups' figures and its entry PCs by origin.
std::string edition_block(const Program& p, const Manifest& m) {
    // Needs at least the sums over pages, because Program keeps no inline, tail or origin totals
    // of its own. p is the translation under report, which may be the one made by the rules alone
    // and not the build.
    size_t inl = 0, tail = 0;
    OriginCounts by_origin{};
    for (const auto& [index, pg] : p.pages) {
        inl += pg.interpreted_inline.size();
        tail += pg.interpreted_tail.size();
        count_origins(p, pg.entries, by_origin);
    }
    std::string out = "edition: pages " + compare_count(p.pages.size(), m.pages_total) + "; entry PCs " +
                      compare_count(entry_count(p), m.entry_total) + "; interpreted " +
                      compare_count(p.interpreted_count(), m.interpreted_total) + "; inline " +
                      compare_count(inl, m.inline_total) + "; tail " + compare_count(tail, m.tail_total) + "; native " +
                      compare_count(p.native_count(), m.native_total) + "\n";
    // The address comparison marks the first group as the edition, which makes group_line leave
    // out the totals printed just above.
    for (const ManifestGroup& g : m.groups) out += group_line(p, g, &g == &m.groups.front());
    if (m.entry_origins.empty()) return out;
    out += "edition entry PCs by origin:\n";
    // Every rule gets a line, including one for which the manifest has no total; its built count
    // is then printed with the note that no figure is given.
    for (const OriginRule& r : origin_rules) {
        auto it = m.entry_origins.find(r.key);
        out += "    " + std::string(r.key) + " (rule: " + r.rule + "): " +
               compare_count(size_t(by_origin[size_t(r.origin)]),
                             it == m.entry_origins.end() ? std::nullopt : std::optional<int>(it->second)) +
               "\n";
    }
    return out;
}

// A built page beside what the manifest states of it (nothing, for a page
// it does not list).
struct PageView {
    // The view only borrows: it holds references and must not outlive the program, the page or the
    // manifest record behind it. page_block builds one and hands it to each section in turn.
    const Program& p;
    const Page& pg;
    const ManifestPage& s;
    u32 base;
};

// A bound of the page's entries where it differs from the stated one.
std::string entry_bound(const PageView& v, const char* which, u32 built, u32 stated) {
    // The built bound is explained by the origin rule that made it an entry. The stated bound gets
    // a reason only if it is no entry of the page: when it is one, the difference is simply that
    // another entry lies beyond it.
    return std::string("  ") + which + " entry " + hx(built) + " (" + origin_rule(v.p.entries.at(built)).rule +
           "), the manifest states " + hx(stated) +
           (v.pg.entries.count(stated) ? std::string() : " (" + not_found(v.p, stated) + ")") + "\n";
}

void page_entries(std::string& out, const PageView& v) {
    const Page& pg = v.pg;
    out += "  entries: " + compare_count(pg.entries.size(), v.s.entry_count) + "\n";
    OriginCounts by_origin{};
    count_origins(v.p, pg.entries, by_origin);
    out += "  entries by origin: ";
    for (const OriginRule& r : origin_rules)
        out +=
            std::string(&r == origin_rules ? "" : ", ") + r.label + " " + std::to_string(by_origin[size_t(r.origin)]);
    out += "\n";
    if (!v.s.entries.empty()) {
        // have collects only PCs that are also listed, so the comparison can report listed entries
        // that are missing but no surplus ones. Surplus entries show in the count above.
        std::set<u32> listed(v.s.entries.begin(), v.s.entries.end()), have;
        std::vector<std::pair<u32, std::string>> why;
        for (u32 pc : listed)
            if (pg.entries.count(pc))
                have.insert(pc);
            else
                why.push_back({pc, not_found(v.p, pc)});
        out += "  listed entries: " + compare_sets(have, listed) + "\n";
        detail(out, why);
    }
    // Both bounds dereference an end of the set, which an empty set does not have.
    if (pg.entries.empty()) return;
    if (v.s.lowest && *pg.entries.begin() != *v.s.lowest)
        out += entry_bound(v, "lowest", *pg.entries.begin(), *v.s.lowest);
    if (v.s.highest && *pg.entries.rbegin() != *v.s.highest)
        out += entry_bound(v, "highest", *pg.entries.rbegin(), *v.s.highest);
}

// Each stated step the build does not have in its form, and each
// interpreted PC the manifest does not state, with the rule behind it.
std::vector<std::pair<u32, std::string>> step_differences(const PageView& v, const std::set<u32>& tail,
                                                          const std::set<u32>& all, const std::map<u32, Step>& stated) {
    // The first loop covers stated PCs and the second only unstated ones, so no PC gets two lines.
    // all must be the union of inline and tail steps, and tail must be a part of it, or a step
    // would be explained in the wrong form.
    std::vector<std::pair<u32, std::string>> why;
    for (const auto& [pc, form] : stated) {
        const Insn* in = insn_at(v.p, pc);
        const bool built_tail = tail.count(pc) != 0;
        // Agreement needs both: the PC is interpreted, and on the stated side. A PC stated inline
        // but built as a tail step passes the first test, fails the second, and gets a line with
        // the reason for the built form.
        if (all.count(pc) && is_tail(form) == built_tail) continue;
        std::string line = "stated " + std::string(step_form(form)) + ", ";
        if (!in)
            line += not_found(v.p, pc);
        else if (in->op != Op::interp)
            line += "translated natively (" + describe(*in) + ")";
        else
            line += "interpreted " + std::string(step_form(built_tail ? Step::tail_step : Step::inline_step)) + " (" +
                    form_because(v.p, *in) + ")";
        why.push_back({pc, line});
    }
    for (u32 pc : all)
        if (!stated.count(pc)) {
            const Insn& in = v.p.insns.at(pc);
            why.push_back({pc, "interpreted " + std::string(step_form(in.step)) +
                                   ", not stated: " + interpreted_because(v.p, in) + "; " + form_because(v.p, in)});
        }
    // The two loops appended separately, so the lines have to be put back into PC order before
    // detail shortens them.
    std::sort(why.begin(), why.end());
    return why;
}

void page_interpreted(std::string& out, const PageView& v) {
    const std::set<u32> inl(v.pg.interpreted_inline.begin(), v.pg.interpreted_inline.end());
    const std::set<u32> tail(v.pg.interpreted_tail.begin(), v.pg.interpreted_tail.end());
    std::set<u32> all = inl;
    all.insert(tail.begin(), tail.end());
    out += "  interpreted: " + compare_count(all.size(), v.s.interpreted_count) + "; inline " +
           compare_count(inl.size(), v.s.inline_count) + "; tail " + compare_count(tail.size(), v.s.tail_count) + "\n";
    // The step lists are compared only if the manifest lists steps. An absent list is not taken as
    // a claim that there are none, which would report each built step as a surplus.
    if (!v.s.steps.empty()) {
        std::set<u32> stated_inline, stated_tail;
        std::map<u32, Step> stated;
        for (const ManifestStep& x : v.s.steps) {
            (is_tail(stated_form(x)) ? stated_tail : stated_inline).insert(x.pc);
            stated[x.pc] = stated_form(x);
        }
        out += "  inline steps: " + compare_sets(inl, stated_inline) + "\n";
        out += "  tail steps: " + compare_sets(tail, stated_tail) + "\n";
        detail(out, step_differences(v, tail, all, stated));
    }
    std::map<int, int> lengths;
    for (u32 pc : inl) lengths[int(v.p.insns.at(pc).len)] += 1;
    if (v.s.inline_lengths) out += "  inline step lengths: " + compare_lengths(lengths, *v.s.inline_lengths) + "\n";
    out += "  interpreted PCs:";
    // Membership in the inline set decides the printed form, so the kinds of tail step are shown
    // alike.
    for (u32 pc : all) out += " " + hx(pc) + "/" + step_form(inl.count(pc) ? Step::inline_step : Step::tail_step);
    out += "\n";
    // Each interpreted PC with its instruction and the rule that left it there.
    for (u32 pc : all) out += "    " + hx(pc) + ": " + interpreted_because(v.p, v.p.insns.at(pc)) + "\n";
}

void page_spins(std::string& out, const PageView& v) {
    const std::set<u32> spins(v.pg.spins.begin(), v.pg.spins.end());
    const std::set<u32> stated(v.s.spins.begin(), v.s.spins.end());
    // With nothing stated and nothing built, the line says that no figure is given. If spins were
    // built without a statement, they are compared with an empty set and so appear as built but
    // not stated.
    out += "  spins: " +
           (v.s.spins_stated || !spins.empty() ? compare_sets(spins, stated)
                                               : std::string("none (the manifest gives no figure)")) +
           "\n";
    if (!v.s.spins_stated) return;
    std::vector<std::pair<u32, std::string>> why;
    for (u32 pc : stated)
        if (!spins.count(pc)) {
            const Insn* in = insn_at(v.p, pc);
            // A branch to itself that was handed to the interpreter is no spin, because
            // page_inventories records only instructions still decoded as a branch. The
            // interpreted case is therefore named before the native one.
            why.push_back({pc, !in                    ? not_found(v.p, pc)
                               : in->op == Op::interp ? "interpreted, so no spin"
                                                      : "code, but no branch to itself (" + describe(*in) + ")"});
        }
    for (u32 pc : spins)
        if (!stated.count(pc)) why.push_back({pc, "a branch to itself, not stated"});
    std::sort(why.begin(), why.end());
    detail(out, why);
}

// The manifest names the page that straight-line code runs into.
void page_fall_through(std::string& out, const PageView& v) {
    const Page& pg = v.pg;
    // The mask reduces the address to its page base, which is what the manifest states. The
    // address itself can lie past that base: a four-byte instruction starting two bytes before the
    // page end continues at base + 2. The exact PC is added at the end of the line.
    const std::string fall = pg.falls_through ? hx(pg.fall_through_pc & ~(PAGE_SIZE - 1)) : "none";
    // A missing statement is read as "none", so a page that runs on without the manifest saying so
    // does count as different here, unlike the counts, where silence is no difference.
    const std::string stated = v.s.fall_through_out ? hx(*v.s.fall_through_out) : "none";
    out += "  fall-through: " +
           (fall == stated ? "as the manifest states (" + fall + ")" : fall + ", the manifest states " + stated) +
           (pg.falls_through ? ", at " + hx(pg.fall_through_pc) : std::string()) + "\n";
    if (fall != stated) {
        // A page is created by its first instruction, so the list is not empty, and it is in
        // ascending order, so its back is the last one.
        const u32 last = pg.insns.back();
        out += "    " + hx(last) + ": the page's last instruction " +
               (pg.falls_through ? "runs on past the page end" : "does not run on past the page end") + " (" +
               describe(v.p.insns.at(last)) + ")\n";
    }
    // Pages record only where they run to, so the incoming side is found by searching all pages
    // for one whose fall-through lands in this page. An empty stated list still takes part and
    // then expects no such page.
    if (v.s.fall_through_in) {
        std::set<u32> in;
        for (const auto& [from, other] : v.p.pages)
            if (other.falls_through && (other.fall_through_pc & ~(PAGE_SIZE - 1)) == v.base)
                in.insert(from << PAGE_SHIFT);
        out += "  pages running into it: " +
               compare_sets(in, std::set<u32>(v.s.fall_through_in->begin(), v.s.fall_through_in->end())) + "\n";
    }
}

void page_out_of_page(std::string& out, const PageView& v) {
    const Page& pg = v.pg;
    // Targets are distinct addresses, while sites count the transfers: three branches to one
    // outside address make one target and three sites.
    out += "  out-of-page targets: " + compare_count(pg.out_targets.size(), v.s.out_targets) + "; sites " +
           compare_count(pg.out_sites, v.s.out_sites) + "\n";
    if (v.s.out_listed.empty()) return;
    std::set<u32> listed(v.s.out_listed.begin(), v.s.out_listed.end()), have;
    // As with the listed entries, only listed targets are looked up, so a target the page has
    // beyond the list shows in the count alone.
    for (u32 t : listed)
        if (pg.out_targets.count(t)) have.insert(t);
    out += "  listed out-of-page targets: " + compare_sets(have, listed) + "\n";
    std::vector<std::pair<u32, std::string>> why;
    for (u32 t : listed)
        if (!have.count(t)) why.push_back({t, "no constant transfer of the page's code leaves for it"});
    detail(out, why);
}

// Figures of the page that its instruction words give.
void page_word_figures(std::string& out, const PageView& v) {
    int rts = 0, computed_jsr = 0, computed_jmp = 0, dbf = 0;
    for (u32 pc : v.pg.insns) {
        const Insn& in = v.p.insns.at(pc);
        rts += in.word == 0x4E75;
        // The mask drops the six effective-address bits. 0x4E90, JSR (A0), becomes 0x4E80, but so
        // does 0x4EB9, JSR to an absolute long address; the flow test is what keeps calls with a
        // constant target out. JMP is counted in the same way.
        computed_jsr += in.flow == Flow::computed_call && (in.word & 0xFFC0) == 0x4E80;
        computed_jmp += in.flow == Flow::computed_jump && (in.word & 0xFFC0) == 0x4EC0;
        // The low three bits name the counter register, so 0x51CB, DBF on D3, masks to 0x51C8 and
        // is counted.
        dbf += (in.word & 0xFFF8) == 0x51C8;
    }
    auto figure = [&](const char* name) -> std::optional<int> {
        auto it = v.s.figures.find(name);
        return it == v.s.figures.end() ? std::nullopt : std::optional<int>(it->second);
    };
    out += "  RTS " + compare_count(size_t(rts), figure("rts")) + "; JSR through a register or memory " +
           compare_count(size_t(computed_jsr), figure("computed_jsr")) + "; JMP through a register or memory " +
           compare_count(size_t(computed_jmp), figure("computed_jumps")) + "; DBF " +
           compare_count(size_t(dbf), figure("dbf_loops")) + "\n";
}

void page_bus(std::string& out, const PageView& v) {
    std::set<u32> bus;
    int sites = 0;
    // The map holds uses per address. Two addresses used three times and once give four sites but
    // two entries in the address comparison.
    for (const auto& [a, n] : v.pg.bus_constants) {
        bus.insert(a);
        sites += n;
    }
    out += "  constant bus addresses: " + compare_count(size_t(sites), v.s.bus_sites) + " sites";
    if (!v.s.bus_listed.empty() || !bus.empty())
        out += "; addresses " + compare_sets(bus, std::set<u32>(v.s.bus_listed.begin(), v.s.bus_listed.end()));
    out += "\n";
}

// One page's block: every page built and every page the manifest lists.
std::string page_block(const Program& p, const Manifest* m, u32 index) {
    const u32 base = index << PAGE_SHIFT;
    std::string out = "\npage " + hx(base) + "\n";
    auto built = p.pages.find(index);
    // Has to return before the view is made, since there is no Page for it to refer to. Such an
    // index comes from a page the manifest lists but the walk found no code in.
    if (built == p.pages.end()) return out + "  not built: no code was found in it\n";
    const ManifestPage* mp = nullptr;
    if (m)
        for (const ManifestPage& x : m->pages)
            if (x.base == base) mp = &x;
    if (m && !mp) out += "  built, but the manifest lists no such page\n";
    // Stands in where there is no manifest or it lacks the page. All its figures are empty, so the
    // sections print the built values with a note. It is static because the view keeps a reference
    // to it.
    static const ManifestPage none;
    const PageView v{p, built->second, mp ? *mp : none, base};
    page_entries(out, v);
    page_interpreted(out, v);
    page_spins(out, v);
    page_fall_through(out, v);
    page_out_of_page(out, v);
    page_word_figures(out, v);
    page_bus(out, v);
    return out;
}

}  // namespace

// p is the translation described page by page. seeded is given when p was made by the rules alone
// and then names the build; without it p is the build itself. With no manifest, the report is just
// the inventory of the built pages.
std::string conformance_report(const Program& p, const Manifest* m, const Program* seeded) {
    std::string out = heading(p, m, seeded);
    // The set joins stated and built pages, so each has one block, in address order, whichever
    // side knows it.
    std::set<u32> pages;
    if (m) {
        // The build is what --strict judges, so it is compared here even when the rest of the
        // report describes the translation by the rules alone.
        out += build_against(seeded ? *seeded : p, *m);
        out += edition_block(p, *m);
        for (const ManifestPage& mp : m->pages) pages.insert(u32(page_slot(mp.base)));
    }
    for (const auto& [index, pg] : p.pages) pages.insert(index);
    for (u32 index : pages) out += page_block(p, m, index);
    return out;
}

}  // namespace zkt
