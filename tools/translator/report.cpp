// Reading a page manifest and reporting how the translation compares.
#include "tools/translator/report.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>

#include "cpu/dasm/dasm.h"

namespace zkt {

namespace {

using json = nlohmann::json;

std::optional<u32> address(const json& j) {
    if (!j.is_string()) return std::nullopt;
    const std::string s = j.get<std::string>();
    if (s.size() < 3 || s[0] != '0' || (s[1] != 'x' && s[1] != 'X')) return std::nullopt;
    char* end = nullptr;
    unsigned long v = std::strtoul(s.c_str() + 2, &end, 16);
    if (*end != '\0' || v > 0xFFFFFFFFul) return std::nullopt;
    return u32(v);
}

std::optional<int> count(const json& j, const char* key) {
    if (!j.is_object() || !j.contains(key) || !j[key].is_number_integer()) return std::nullopt;
    return j[key].get<int>();
}

std::string hx(u32 v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%06X", v);
    return b;
}

// "as the manifest states", or what differs, listing a few PCs of each side.
std::string compare_sets(const std::set<u32>& built, const std::set<u32>& stated) {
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
    if (!missing.empty()) s += std::to_string(missing.size()) + " stated but not built (" + list(missing) + ")";
    if (!extra.empty())
        s += std::string(s.empty() ? "" : "; ") + std::to_string(extra.size()) + " built but not stated (" +
             list(extra) + ")";
    return s;
}

std::string compare_count(size_t built, std::optional<int> stated) {
    if (!stated) return std::to_string(built) + " (the manifest gives no figure)";
    if (int(built) == *stated) return "as the manifest states (" + std::to_string(built) + ")";
    return std::to_string(built) + ", the manifest states " + std::to_string(*stated);
}

std::map<int, int> lengths_of(const json& h) {
    std::map<int, int> lengths;
    for (auto& [k, v] : h.items())
        if (v.is_number_integer() && v.get<int>() != 0) lengths[std::atoi(k.c_str())] = v.get<int>();
    return lengths;
}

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

}  // namespace

bool load_manifest(const std::string& path, Manifest& m, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read the manifest " + path;
        return false;
    }
    json j = json::parse(in, nullptr, false);
    if (j.is_discarded() || !j.is_object() || !j.contains("pages") || !j["pages"].is_array()) {
        error = "the manifest " + path + " is not a page manifest";
        return false;
    }
    // One page's members; members already set (from the page itself) stay.
    auto read_page = [&](const json& jp, ManifestPage& pg) {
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
                    if (!x.is_object() || !x.contains("pc")) continue;
                    auto pc = address(x["pc"]);
                    if (!pc) continue;
                    ManifestStep st;
                    st.pc = *pc;
                    if (x.contains("form") && x["form"].is_string()) st.form = x["form"].get<std::string>();
                    pg.steps.push_back(st);
                }
        }
        if (!pg.spins_stated && jp.contains("spins") && jp["spins"].is_array()) {
            pg.spins_stated = true;
            for (const json& x : jp["spins"])
                if (x.is_object() && x.contains("pc"))
                    if (auto pc = address(x["pc"])) pg.spins.push_back(*pc);
        }
        if (!pg.fall_through_out && jp.contains("fall_through_out"))
            pg.fall_through_out = address(jp["fall_through_out"]);
        if (!pg.fall_through_in && jp.contains("fall_through_in") && jp["fall_through_in"].is_array()) {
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
        if (jp.contains("figures") && jp["figures"].is_object())
            for (auto& [k, v] : jp["figures"].items())
                if (v.is_number_integer()) pg.figures.try_emplace(k, v.get<int>());
        for (const json* h : {jp.contains("interpreted") ? &jp["interpreted"] : nullptr,
                              jp.contains("figures") ? &jp["figures"] : nullptr})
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
    };
    for (const json& jp : j["pages"]) {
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
        m.groups.push_back(read_group("edition", 0, PC_MASK, t));
        if (t.contains("by_range") && t["by_range"].is_object())
            for (auto& [k, v] : t["by_range"].items()) {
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
            if (!base) continue;
            for (ManifestPage& pg : m.pages)
                if (pg.base == *base) read_page(jp, pg);
        }
    return true;
}

void apply_manifest(const Manifest& m, Options& opt) {
    std::set<u32> pages;
    for (const ManifestPage& pg : m.pages) {
        pages.insert(u32(page_slot(pg.base)));
        opt.seeds.insert(opt.seeds.end(), pg.entries.begin(), pg.entries.end());
        for (const ManifestStep& st : pg.steps) opt.interpreted[st.pc] = step_of_form(st.form);
    }
    if (!pages.empty()) opt.pages = pages;
}

namespace {

// The entry-PC rules in their order of precedence, as Origin counts them,
// with the names the manifests give their totals.
struct OriginRule {
    const char* key;
    const char* rule;
};
constexpr OriginRule origin_rules[5] = {
    {"returned", "a constant target that a page returns: a transfer, a budget exit, a spin or a fall-through"},
    {"return_address", "the return address of a JSR or BSR"},
    {"after_tail_step", "the PC after a tail step"},
    {"written_code_address", "a code address the program writes as data"},
    {"computed_only", "an exception vector or a seed"},
};

const Insn* insn_at(const Program& p, u32 pc) {
    auto it = p.insns.find(pc);
    return it == p.insns.end() ? nullptr : &it->second;
}

// Why a PC the manifest names is not what it says: as far as the rules go.
std::string not_found(const Program& p, u32 pc) {
    if (pc & 1) return "an odd PC, never code";
    if (!p.translatable(pc)) return "outside the pages translated";
    if (p.insns.count(pc)) return "code, but no entry rule makes it an entry";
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
    if (p.opt.interpreted.count(in.pc) || in.rule == Rule::listed) return "the manifest leaves it to the interpreter";
    if (in.len == 0) return "the interpreter refuses the word, or its extension words leave the ROM";
    return disassembled(p, in) + ": " + rule_text(in.rule);
}

// Why an interpreted instruction has the form it has.
std::string form_because(const Program& p, const Insn& in) {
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

std::string compare_lengths(const std::map<int, int>& built, const std::map<int, int>& stated) {
    if (built == stated) return "as the manifest states (" + histogram(built) + ")";
    return histogram(built) + "; the manifest states " + histogram(stated);
}

// The figures a group states, each against the sum over its built pages.
std::string group_line(const Program& p, const ManifestGroup& g, bool edition) {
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
        falls += pg.falls_through;
        for (u32 pc : pg.interpreted_inline) lengths[int(p.insns.at(pc).len)] += 1;
    }
    std::string line;
    auto item = [&](const char* label, const char* key, size_t v) {
        auto it = g.counts.find(key);
        if (it == g.counts.end()) return;
        line += std::string(line.empty() ? "" : "; ") + label + " " + compare_count(v, it->second);
    };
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
    return line.empty() ? line : g.name + ": " + line + "\n";
}

size_t entry_count(const Program& p) {
    size_t n = 0;
    for (const auto& [index, pg] : p.pages) n += pg.entries.size();
    return n;
}

// One line per PC, the first few of a long list, then how many more.
void detail(std::string& out, const std::vector<std::pair<u32, std::string>>& lines) {
    constexpr size_t shown = 40;
    for (size_t i = 0; i < lines.size() && i < shown; ++i)
        out += "    " + hx(lines[i].first) + ": " + lines[i].second + "\n";
    if (lines.size() > shown) out += "    ... and " + std::to_string(lines.size() - shown) + " more\n";
}

}  // namespace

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
            out.push_back(page + "not built");
            continue;
        }
        const Page& pg = built->second;
        figure(page + "entries", pg.entries.size(), s.entry_count);
        for (u32 pc : s.entries)
            if (!pg.entries.count(pc)) out.push_back(page + "listed entry " + hx(pc) + " is none");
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
            const bool as_tail = st.form == "tail";
            if ((as_tail ? tail : inl).count(st.pc)) continue;
            const std::string built_as = tail.count(st.pc)   ? "a tail step"
                                         : inl.count(st.pc)  ? "an inline step"
                                         : insn_at(p, st.pc) ? "native"
                                                             : "no instruction";
            out.push_back(page + "interpreted PC " + hx(st.pc) + " stated " + (as_tail ? "tail" : "inline") +
                          ", built " + built_as);
        }
    }
    if (!m.pages.empty())
        for (const auto& [index, pg] : p.pages)
            if (!stated.count(index)) out.push_back("page " + hx(index << PAGE_SHIFT) + ": built, but not stated");
    return out;
}

std::string conformance_report(const Program& p, const Manifest* m, const Program* seeded) {
    std::string out = "Conformance of the translation (" + p.opt.prefix + ")\n";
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
    if (m) {
        const std::vector<std::string> differences = manifest_differences(seeded ? *seeded : p, *m);
        out += "the build against the manifest: " +
               (differences.empty()
                    ? std::string("as the manifest states\n")
                    : std::to_string(differences.size()) + (differences.size() == 1 ? " difference" : " differences") +
                          " (zk_translate --strict fails)\n");
        for (const std::string& d : differences) out += "    " + d + "\n";
    }
    if (m) {
        const size_t entries = entry_count(p);
        size_t inl = 0, tail = 0;
        int by_origin[5] = {};
        for (const auto& [index, pg] : p.pages) {
            inl += pg.interpreted_inline.size();
            tail += pg.interpreted_tail.size();
            for (u32 pc : pg.entries) by_origin[int(p.entries.at(pc))] += 1;
        }
        out += "edition: pages " + compare_count(p.pages.size(), m->pages_total) + "; entry PCs " +
               compare_count(entries, m->entry_total) + "; interpreted " +
               compare_count(p.interpreted_count(), m->interpreted_total) + "; inline " +
               compare_count(inl, m->inline_total) + "; tail " + compare_count(tail, m->tail_total) + "; native " +
               compare_count(p.native_count(), m->native_total) + "\n";
        for (const ManifestGroup& g : m->groups) out += group_line(p, g, &g == &m->groups.front());
        if (!m->entry_origins.empty()) {
            out += "edition entry PCs by origin:\n";
            for (int k = 0; k < 5; ++k) {
                auto it = m->entry_origins.find(origin_rules[k].key);
                out += "    " + std::string(origin_rules[k].key) + " (rule: " + origin_rules[k].rule + "): " +
                       compare_count(size_t(by_origin[k]),
                                     it == m->entry_origins.end() ? std::nullopt : std::optional<int>(it->second)) +
                       "\n";
            }
        }
    }
    std::set<u32> stated_pages;
    if (m)
        for (const ManifestPage& mp : m->pages) stated_pages.insert(u32(page_slot(mp.base)));
    std::set<u32> all_pages = stated_pages;
    for (const auto& [index, pg] : p.pages) all_pages.insert(index);
    for (u32 index : all_pages) {
        const u32 base = index << PAGE_SHIFT;
        auto built = p.pages.find(index);
        const ManifestPage* mp = nullptr;
        if (m)
            for (const ManifestPage& x : m->pages)
                if (x.base == base) mp = &x;
        out += "\npage " + hx(base) + "\n";
        if (built == p.pages.end()) {
            out += "  not built: no code was found in it\n";
            continue;
        }
        const Page& pg = built->second;
        if (m && !mp) out += "  built, but the manifest lists no such page\n";
        ManifestPage none;
        const ManifestPage& s = mp ? *mp : none;

        out += "  entries: " + compare_count(pg.entries.size(), s.entry_count) + "\n";
        int by_origin[5] = {};
        for (u32 pc : pg.entries) by_origin[int(p.entries.at(pc))] += 1;
        out += "  entries by origin: returned " + std::to_string(by_origin[0]) + ", return address " +
               std::to_string(by_origin[1]) + ", after a tail step " + std::to_string(by_origin[2]) +
               ", written code address " + std::to_string(by_origin[3]) + ", computed only " +
               std::to_string(by_origin[4]) + "\n";
        if (!s.entries.empty()) {
            std::set<u32> listed(s.entries.begin(), s.entries.end()), have;
            std::vector<std::pair<u32, std::string>> why;
            for (u32 pc : listed)
                if (pg.entries.count(pc))
                    have.insert(pc);
                else
                    why.push_back({pc, not_found(p, pc)});
            out += "  listed entries: " + compare_sets(have, listed) + "\n";
            detail(out, why);
        }
        auto origin_of = [&](u32 pc) { return std::string(origin_rules[int(p.entries.at(pc))].rule); };
        if (s.lowest && !pg.entries.empty() && *pg.entries.begin() != *s.lowest)
            out += "  lowest entry " + hx(*pg.entries.begin()) + " (" + origin_of(*pg.entries.begin()) +
                   "), the manifest states " + hx(*s.lowest) +
                   (pg.entries.count(*s.lowest) ? std::string() : " (" + not_found(p, *s.lowest) + ")") + "\n";
        if (s.highest && !pg.entries.empty() && *pg.entries.rbegin() != *s.highest)
            out += "  highest entry " + hx(*pg.entries.rbegin()) + " (" + origin_of(*pg.entries.rbegin()) +
                   "), the manifest states " + hx(*s.highest) +
                   (pg.entries.count(*s.highest) ? std::string() : " (" + not_found(p, *s.highest) + ")") + "\n";

        std::set<u32> inl(pg.interpreted_inline.begin(), pg.interpreted_inline.end());
        std::set<u32> tail(pg.interpreted_tail.begin(), pg.interpreted_tail.end());
        std::set<u32> all = inl;
        all.insert(tail.begin(), tail.end());
        out += "  interpreted: " + compare_count(all.size(), s.interpreted_count) + "; inline " +
               compare_count(inl.size(), s.inline_count) + "; tail " + compare_count(tail.size(), s.tail_count) + "\n";
        if (!s.steps.empty()) {
            std::set<u32> si, st;
            std::map<u32, std::string> stated_form;
            for (const ManifestStep& x : s.steps) {
                (x.form == "tail" ? st : si).insert(x.pc);
                stated_form[x.pc] = x.form == "tail" ? "tail" : "inline";
            }
            out += "  inline steps: " + compare_sets(inl, si) + "\n";
            out += "  tail steps: " + compare_sets(tail, st) + "\n";
            std::vector<std::pair<u32, std::string>> why;
            for (const auto& [pc, form] : stated_form) {
                const Insn* in = insn_at(p, pc);
                const bool built_tail = tail.count(pc) != 0;
                if (all.count(pc) && (form == "tail") == built_tail) continue;
                std::string line = "stated " + form + ", ";
                if (!in)
                    line += not_found(p, pc);
                else if (in->op != Op::interp)
                    line += "translated natively (" + describe(*in) + ")";
                else
                    line += "interpreted " + std::string(built_tail ? "tail" : "inline") + " (" + form_because(p, *in) +
                            ")";
                why.push_back({pc, line});
            }
            for (u32 pc : all)
                if (!stated_form.count(pc)) {
                    const Insn& in = p.insns.at(pc);
                    why.push_back({pc, "interpreted " + std::string(step_form(in.step)) +
                                           ", not stated: " + interpreted_because(p, in) + "; " + form_because(p, in)});
                }
            std::sort(why.begin(), why.end());
            detail(out, why);
        }
        std::map<int, int> lengths;
        for (u32 pc : inl) lengths[int(p.insns.at(pc).len)] += 1;
        if (s.inline_lengths) out += "  inline step lengths: " + compare_lengths(lengths, *s.inline_lengths) + "\n";
        out += "  interpreted PCs:";
        for (u32 pc : all) out += " " + hx(pc) + (inl.count(pc) ? "/inline" : "/tail");
        out += "\n";
        // Each interpreted PC with its instruction and the rule that left it there.
        for (u32 pc : all) out += "    " + hx(pc) + ": " + interpreted_because(p, p.insns.at(pc)) + "\n";

        std::set<u32> spins(pg.spins.begin(), pg.spins.end());
        const std::set<u32> stated_spins(s.spins.begin(), s.spins.end());
        out += "  spins: " +
               (s.spins_stated || !spins.empty() ? compare_sets(spins, stated_spins)
                                                 : std::string("none (the manifest gives no figure)")) +
               "\n";
        if (s.spins_stated) {
            std::vector<std::pair<u32, std::string>> why;
            for (u32 pc : stated_spins)
                if (!spins.count(pc)) {
                    const Insn* in = insn_at(p, pc);
                    why.push_back({pc, !in ? not_found(p, pc)
                                       : in->op == Op::interp
                                           ? "interpreted, so no spin"
                                           : "code, but no branch to itself (" + describe(*in) + ")"});
                }
            for (u32 pc : spins)
                if (!stated_spins.count(pc)) why.push_back({pc, "a branch to itself, not stated"});
            std::sort(why.begin(), why.end());
            detail(out, why);
        }
        // The manifest names the page that straight-line code runs into.
        const std::string fall = pg.falls_through ? hx(pg.fall_through_pc & ~(PAGE_SIZE - 1)) : "none";
        const std::string stated_fall = s.fall_through_out ? hx(*s.fall_through_out) : "none";
        out += "  fall-through: " +
               (fall == stated_fall ? "as the manifest states (" + fall + ")"
                                    : fall + ", the manifest states " + stated_fall) +
               (pg.falls_through ? ", at " + hx(pg.fall_through_pc) : std::string()) + "\n";
        if (fall != stated_fall) {
            const u32 last = pg.insns.back();
            out += "    " + hx(last) + ": the page's last instruction " +
                   (pg.falls_through ? "runs on past the page end" : "does not run on past the page end") + " (" +
                   describe(p.insns.at(last)) + ")\n";
        }
        if (s.fall_through_in) {
            std::set<u32> in;
            for (const auto& [from, other] : p.pages)
                if (other.falls_through && (other.fall_through_pc & ~(PAGE_SIZE - 1)) == base)
                    in.insert(from << PAGE_SHIFT);
            out += "  pages running into it: " +
                   compare_sets(in, std::set<u32>(s.fall_through_in->begin(), s.fall_through_in->end())) + "\n";
        }
        out += "  out-of-page targets: " + compare_count(pg.out_targets.size(), s.out_targets) + "; sites " +
               compare_count(pg.out_sites, s.out_sites) + "\n";
        if (!s.out_listed.empty()) {
            std::set<u32> listed(s.out_listed.begin(), s.out_listed.end()), have;
            for (u32 t : listed)
                if (pg.out_targets.count(t)) have.insert(t);
            out += "  listed out-of-page targets: " + compare_sets(have, listed) + "\n";
            std::vector<std::pair<u32, std::string>> why;
            for (u32 t : listed)
                if (!have.count(t)) why.push_back({t, "no constant transfer of the page's code leaves for it"});
            detail(out, why);
        }
        // Figures of the page that its instruction words give.
        int rts = 0, computed_jsr = 0, computed_jmp = 0, dbf = 0;
        for (u32 pc : pg.insns) {
            const Insn& in = p.insns.at(pc);
            rts += in.word == 0x4E75;
            computed_jsr += in.flow == Flow::computed_call && (in.word & 0xFFC0) == 0x4E80;
            computed_jmp += in.flow == Flow::computed_jump && (in.word & 0xFFC0) == 0x4EC0;
            dbf += (in.word & 0xFFF8) == 0x51C8;
        }
        auto figure = [&](const char* name) -> std::optional<int> {
            auto it = s.figures.find(name);
            return it == s.figures.end() ? std::nullopt : std::optional<int>(it->second);
        };
        out += "  RTS " + compare_count(size_t(rts), figure("rts")) + "; JSR through a register or memory " +
               compare_count(size_t(computed_jsr), figure("computed_jsr")) + "; JMP through a register or memory " +
               compare_count(size_t(computed_jmp), figure("computed_jumps")) + "; DBF " +
               compare_count(size_t(dbf), figure("dbf_loops")) + "\n";
        std::set<u32> bus;
        int bus_sites = 0;
        for (const auto& [a, n] : pg.bus_constants) {
            bus.insert(a);
            bus_sites += n;
        }
        out += "  constant bus addresses: " + compare_count(size_t(bus_sites), s.bus_sites) + " sites";
        if (!s.bus_listed.empty() || !bus.empty())
            out += "; addresses " + compare_sets(bus, std::set<u32>(s.bus_listed.begin(), s.bus_listed.end()));
        out += "\n";
    }
    return out;
}

}  // namespace zkt
