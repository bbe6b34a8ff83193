// Reading a page manifest and reporting how the translation compares.
#include "tools/translator/report.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>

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
        if (jp.contains("out_of_page")) {
            const json& e = jp["out_of_page"];
            if (!pg.out_targets) pg.out_targets = count(e, "targets");
            if (!pg.out_sites) pg.out_sites = count(e, "sites");
            if (pg.out_listed.empty() && e.contains("listed") && e["listed"].is_array())
                for (const json& x : e["listed"])
                    if (x.is_object() && x.contains("target"))
                        if (auto t = address(x["target"])) pg.out_listed.push_back(*t);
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
        for (const ManifestStep& st : pg.steps) opt.interpreted[st.pc] = st.form;
    }
    if (!pages.empty()) opt.pages = pages;
}

std::string conformance_report(const Program& p, const Manifest* m) {
    std::string out = "Conformance of the translation (" + p.opt.prefix + ")\n";
    out += "native instructions " + std::to_string(p.native_count()) + ", interpreted " +
           std::to_string(p.interpreted_count()) + "\n";
    if (m) {
        size_t entries = 0;
        for (const auto& [index, pg] : p.pages) entries += pg.entries.size();
        out += "edition: pages " + compare_count(p.pages.size(), m->pages_total) + "; entry PCs " +
               compare_count(entries, m->entry_total) + "; interpreted " +
               compare_count(p.interpreted_count(), m->interpreted_total) + "; native " +
               compare_count(p.native_count(), m->native_total) + "\n";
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
            for (u32 pc : listed)
                if (pg.entries.count(pc)) have.insert(pc);
            out += "  listed entries: " + compare_sets(have, listed) + "\n";
        }
        if (s.lowest && !pg.entries.empty() && *pg.entries.begin() != *s.lowest)
            out += "  lowest entry " + hx(*pg.entries.begin()) + ", the manifest states " + hx(*s.lowest) + "\n";
        if (s.highest && !pg.entries.empty() && *pg.entries.rbegin() != *s.highest)
            out += "  highest entry " + hx(*pg.entries.rbegin()) + ", the manifest states " + hx(*s.highest) + "\n";

        std::set<u32> inl(pg.interpreted_inline.begin(), pg.interpreted_inline.end());
        std::set<u32> tail(pg.interpreted_tail.begin(), pg.interpreted_tail.end());
        std::set<u32> all = inl;
        all.insert(tail.begin(), tail.end());
        out += "  interpreted: " + compare_count(all.size(), s.interpreted_count) + "; inline " +
               compare_count(inl.size(), s.inline_count) + "; tail " + compare_count(tail.size(), s.tail_count) + "\n";
        if (!s.steps.empty()) {
            std::set<u32> si, st;
            for (const ManifestStep& x : s.steps) (x.form == "tail" ? st : si).insert(x.pc);
            out += "  inline steps: " + compare_sets(inl, si) + "\n";
            out += "  tail steps: " + compare_sets(tail, st) + "\n";
        }
        out += "  interpreted PCs:";
        for (u32 pc : all) out += " " + hx(pc) + (inl.count(pc) ? "/inline" : "/tail");
        out += "\n";

        std::set<u32> spins(pg.spins.begin(), pg.spins.end());
        out += "  spins: " +
               (s.spins_stated || !spins.empty() ? compare_sets(spins, std::set<u32>(s.spins.begin(), s.spins.end()))
                                                 : std::string("none (the manifest gives no figure)")) +
               "\n";
        // The manifest names the page that straight-line code runs into.
        const std::string fall = pg.falls_through ? hx(pg.fall_through_pc & ~(PAGE_SIZE - 1)) : "none";
        const std::string stated_fall = s.fall_through_out ? hx(*s.fall_through_out) : "none";
        out += "  fall-through: " +
               (fall == stated_fall ? "as the manifest states (" + fall + ")"
                                    : fall + ", the manifest states " + stated_fall) +
               (pg.falls_through ? ", at " + hx(pg.fall_through_pc) : std::string()) + "\n";
        out += "  out-of-page targets: " + compare_count(pg.out_targets.size(), s.out_targets) + "; sites " +
               compare_count(pg.out_sites, s.out_sites) + "\n";
        if (!s.out_listed.empty()) {
            std::set<u32> listed(s.out_listed.begin(), s.out_listed.end()), have;
            for (u32 t : listed)
                if (pg.out_targets.count(t)) have.insert(t);
            out += "  listed out-of-page targets: " + compare_sets(have, listed) + "\n";
        }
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
