// The page manifests of both editions: their pages against the page lists
// the tables are built from, every page's entry PCs, interpreted steps,
// spins and fall-throughs within its bounds, and the stated totals equal to
// the sums of the pages' figures wherever every page carries the figure.
// Once a manifest is merged, the sums must all be checkable and every page
// must carry its members, but for those that "missing" lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>

#include "translated/page_tables.h"

using nlohmann::json;

namespace {

// Loads each edition's JSON manifest and holds it against the compiled page tables and against
// itself: bounds, cross-references and totals. Each test walks `editions` and loads the document
// afresh, so no test depends on another. The lookup helpers give null or nullopt for a member that
// is absent or of the wrong type, which keeps "not stated" apart from zero. `check_sums` uses that
// to skip a total it cannot verify, while `required` decides when absence is itself a failure.
// Pointers to pages point into the loaded document, which therefore has to outlive them.
struct edition_manifest {
    const char* file;
    const char* name;
    const char* set;
    // Starts the unit names: "orig" and unit 0x0A must give "orig_unit_0a", in lower case although
    // the manifest writes its hex digits in upper case.
    const char* prefix;
    const translated_page* pages;
    // Bounds `pages`; the manifest's page array and its "pages" total must both equal it.
    int page_count;
};

// Each test loops over this table, so a row added here goes through all of them.
const edition_manifest editions[] = {
    {"original.json", "original", "zephrak", "orig", orig_pages, ORIG_PAGES},
    {"extra.json", "extra", "zephrakx", "extra", extra_pages, EXTRA_PAGES},
};

// A file that cannot be opened is a non-fatal failure here, so the caller still gets a value and
// has to cope with one that is no object.
json load(const edition_manifest& e) {
    std::ifstream in(std::string(ZK_MANIFEST_DIR) + "/" + e.file);
    EXPECT_TRUE(in.good()) << e.file;
    // The nullptr means no parser callback and the false turns exceptions off: bad text yields a
    // discarded value, for which is_object() is false.
    return json::parse(in, nullptr, false);
}

// An absent "complete" counts as false. value() throws when the document is not an object.
bool complete(const json& doc) { return doc.value("complete", false); }

// Merged, but with members that no Part states listed in "missing".
bool merged(const json& doc) { return complete(doc) || doc.contains("missing"); }

// Whether a merged manifest's page must carry the member.
bool required(const json& doc, const json& page, const std::string& name) {
    // A complete manifest excuses nothing, so "missing" is not consulted.
    if (complete(doc)) return true;
    // With neither marker the manifest is not merged yet, and nothing is demanded of its pages.
    if (!doc.contains("missing")) return false;
    // Base 0x012000 and name "spins" give "0x012000 spins:". The colon keeps a name from matching
    // a longer one that begins with it.
    const std::string key = page.value("base", "") + " " + name + ":";
    for (const json& m : doc["missing"])
        if (m.is_string() && m.get_ref<const std::string&>().starts_with(key)) return false;
    return true;
}

// "0x" and `digits` upper-case hex digits.
std::optional<std::uint32_t> hex(const json& v, int digits = 6) {
    // Any departure from the form gives nullopt rather than a partial value, and callers compare
    // that directly: an empty optional equals no number.
    if (!v.is_string()) return std::nullopt;
    const std::string& s = v.get_ref<const std::string&>();
    // The length must fit exactly: at six digits "0x001200" passes and "0x1200" does not.
    if (s.size() != std::size_t(2 + digits) || s.compare(0, 2, "0x") != 0) return std::nullopt;
    // Each digit moves the value up four bits, so "0x1A" goes 1, then 0x1A. Eight digits would
    // fill the 32 bits; callers ask for 2 or 6.
    std::uint32_t x = 0;
    for (std::size_t i = 2; i < s.size(); ++i) {
        char c = s[i];
        if (c >= '0' && c <= '9')
            x = x << 4 | std::uint32_t(c - '0');
        else if (c >= 'A' && c <= 'F')
            x = x << 4 | std::uint32_t(c - 'A' + 10);
        else
            return std::nullopt;
    }
    return x;
}

// For members that have to hold an address. Bad text is reported under `where` and becomes
// 0xFFFFFFFF, which six digits cannot spell, so it never coincides with a real address.
std::uint32_t address(const json& v, const std::string& where) {
    std::optional<std::uint32_t> a = hex(v);
    EXPECT_TRUE(a.has_value()) << where << ": " << v.dump();
    return a.value_or(0xFFFFFFFF);
}

// Follows the keys one level at a time and returns a pointer into `o`, not a copy. A JSON null
// under the last key still gives a non-null pointer, so callers test the type themselves.
const json* member(const json& o, std::initializer_list<const char*> path) {
    const json* p = &o;
    for (const char* k : path) {
        // The key must be checked first: operator[] on a const object has no defined result for an
        // absent key.
        if (!p->is_object() || !p->contains(k)) return nullptr;
        p = &(*p)[k];
    }
    return p;
}

// Absent, text and a fraction such as 3.0 all come back as nullopt, so a caller sees only "no
// integer stated here".
std::optional<long> integer(const json& o, std::initializer_list<const char*> path) {
    const json* p = member(o, path);
    if (!p || !p->is_number_integer()) return std::nullopt;
    return p->get<long>();
}

using histogram = std::map<std::string, long>;

// An empty object is a valid, empty histogram; null or a non-object is none.
std::optional<histogram> as_histogram(const json* p) {
    if (!p || !p->is_object()) return std::nullopt;
    histogram h;
    for (auto& [k, v] : p->items()) {
        // One value that is no integer rejects the whole object. `check_sums` relies on this to
        // recognise objects that are not histograms.
        if (!v.is_number_integer()) return std::nullopt;
        // Zero counts are dropped so that {"2": 5, "4": 0} and {"2": 5} compare equal as maps.
        if (v.get<long>() != 0) h[k] = v.get<long>();
    }
    return h;
}

// A histogram of the page's interpreted steps, when it lists every step of
// that form with the member.
std::optional<histogram> from_steps(const json& page, const char* form, const char* key) {
    // The stated count is what tells a full list from a partial one; without it the steps prove
    // nothing.
    std::optional<long> stated = integer(page, {"interpreted", form});
    const json* steps = member(page, {"interpreted", "steps"});
    if (!stated) return std::nullopt;
    histogram h;
    long listed = 0;
    if (steps && steps->is_array())
        for (const json& s : *steps) {
            if (s.value("form", "") != form) continue;
            // A single step of this form without the member would leave the histogram short, so
            // the page then counts as not carrying it.
            if (!s.contains(key) || !s[key].is_number_integer()) return std::nullopt;
            // The number becomes text because JSON object keys are text: a length of 4 is counted
            // under "4".
            ++h[std::to_string(s[key].get<long>())];
            ++listed;
        }
    // With 3 stated and 2 listed the result is nullopt. With 0 stated and no list it is an empty
    // histogram.
    if (listed != *stated) return std::nullopt;
    return h;
}

// The page's value of a figure that the totals state, or none when the page
// does not carry it.
std::optional<long> page_figure(const json& doc, const json& page, const std::string& key) {
    // Each page adds one, so the sum is the number of pages.
    if (key == "pages") return 1;
    if (key == "entry_pcs") return integer(page, {"entries", "count"});
    if (key == "interpreted") return integer(page, {"interpreted", "count"});
    if (key == "inline" || key == "tail") {
        // A page with no interpreted steps has zero of either form, even when it does not state
        // the split. An absent count does not equal 0 and falls through to the lookup.
        if (integer(page, {"interpreted", "count"}) == 0L) return 0;
        return integer(page, {"interpreted", key.c_str()});
    }
    if (key == "spins") {
        const json* s = member(page, {"spins"});
        // An empty array is a stated zero; an absent one is unknown.
        if (s && s->is_array()) return long(s->size());
        return std::nullopt;
    }
    if (key == "fall_throughs") {
        // Presence alone counts as one. Absence counts as zero only where the page would have to
        // carry the member; otherwise it is unknown and the total is skipped.
        if (page.contains("fall_through_out")) return 1;
        return required(doc, page, "fall_through_out") ? std::optional<long>(0) : std::nullopt;
    }
    // Other totals are looked up under their own name, first on the page itself and then in its
    // "figures".
    if (std::optional<long> v = integer(page, {key.c_str()})) return v;
    return integer(page, {"figures", key.c_str()});
}

std::optional<histogram> page_histogram(const json& page, const std::string& key) {
    if (key == "inline_lengths" || key == "tail_next_entry") {
        // No interpreted steps means an empty histogram, which adds nothing to the sum and does
        // not make it unknown.
        if (integer(page, {"interpreted", "count"}) == 0L) return histogram{};
        // A stated histogram comes first, in "interpreted" and then in "figures"; counting the
        // listed steps is the last resort.
        if (auto h = as_histogram(member(page, {"interpreted", key.c_str()}))) return h;
        if (auto h = as_histogram(member(page, {"figures", key.c_str()}))) return h;
        // The total and the step member have different names: "inline_lengths" gathers "length",
        // "tail_next_entry" gathers "next_entry".
        return key == "inline_lengths" ? from_steps(page, "inline", "length") : from_steps(page, "tail", "next_entry");
    }
    return as_histogram(member(page, {"figures", key.c_str()}));
}

// `compared` holds the keys whose sum was tested, whether or not it matched; `skipped` holds those
// for which some page lacks the figure.
struct sum_result {
    std::set<std::string> compared, skipped;
};

// Compares each figure of `group` with the sum over `pages`, where every
// page carries it.
sum_result check_sums(const json& doc, const json& group, const std::vector<const json*>& pages,
                      const std::set<std::uint32_t>& bases, const std::string& where) {
    sum_result r;
    for (auto& [key, stated] : group.items()) {
        SCOPED_TRACE(where + " " + key);
        // Holds nested groups rather than a figure; `check_all_totals` takes them one by one.
        if (key == "by_range") continue;
        if (key == "pages_without_function") {
            for (const json& b : stated) {
                // `bases` covers the whole edition, so inside a range group too the address must
                // belong to no page at all.
                EXPECT_EQ(bases.count(address(b, key)), 0u) << b.dump();
            }
            continue;
        }
        // Integers and histograms are summed. Any other kind of value is passed over and enters
        // neither set.
        if (stated.is_number_integer()) {
            long sum = 0;
            bool known = true;
            for (const json* p : pages) {
                std::optional<long> v = page_figure(doc, *p, key);
                if (!v) {
                    // One page without the figure makes the sum meaningless, so the key is set
                    // aside instead of being compared with a partial sum.
                    known = false;
                    break;
                }
                sum += *v;
            }
            if (!known) {
                r.skipped.insert(key);
                continue;
            }
            // For a group without pages the sum is 0, and the stated figure has to be 0 as well.
            EXPECT_EQ(sum, stated.get<long>());
            r.compared.insert(key);
        } else if (stated.is_object()) {
            std::optional<histogram> want = as_histogram(&stated);
            if (!want) continue;  // not a histogram: a stated figure of its own
            histogram sum;
            bool known = true;
            for (const json* p : pages) {
                std::optional<histogram> h = page_histogram(*p, key);
                if (!h) {
                    known = false;
                    break;
                }
                // Buckets are added by key: pages with {"2": 1} and {"2": 3, "4": 1} give {"2": 4,
                // "4": 1}.
                for (auto& [k, v] : *h) sum[k] += v;
            }
            if (!known) {
                r.skipped.insert(key);
                continue;
            }
            // The map comparison covers keys as well as counts, so a bucket found on one side only
            // fails.
            EXPECT_EQ(sum, *want);
            r.compared.insert(key);
        }
    }
    return r;
}

// Both bounds are inclusive and refer to the page's base. A page whose base cannot be read is left
// out.
std::vector<const json*> pages_between(const json& doc, std::uint32_t lo, std::uint32_t hi) {
    std::vector<const json*> out;
    for (const json& p : doc.at("pages")) {
        std::optional<std::uint32_t> b = hex(p.at("base"));
        if (b && *b >= lo && *b <= hi) out.push_back(&p);
    }
    return out;
}

// Unreadable bases are dropped silently here; the tests that call `address` on them report the
// failure.
std::set<std::uint32_t> bases_of(const json& doc) {
    std::set<std::uint32_t> s;
    for (const json& p : doc.at("pages"))
        if (auto b = hex(p.at("base"))) s.insert(*b);
    return s;
}

// The ranges of "by_range" as pairs of addresses.
std::optional<std::pair<std::uint32_t, std::uint32_t>> range_of(const std::string& key) {
    // Two addresses of 8 characters and the dash at index 8 make 17, as in "0x000000-0x01E000".
    if (key.size() != 17 || key[8] != '-') return std::nullopt;
    // The halves are wrapped as JSON strings because `hex` takes a JSON value. A range whose low
    // end lies above its high end is refused.
    auto lo = hex(json(key.substr(0, 8))), hi = hex(json(key.substr(9)));
    if (!lo || !hi || *lo > *hi) return std::nullopt;
    return std::pair{*lo, *hi};
}

// Checks the top-level totals first, then each group of "by_range" over the pages in that range,
// and gathers the outcome of both in one result.
sum_result check_all_totals(const json& doc) {
    sum_result all;
    const json& totals = doc.at("totals");
    std::set<std::uint32_t> bases = bases_of(doc);
    sum_result r = check_sums(doc, totals, pages_between(doc, 0, PC_MASK), bases, "totals");
    all.compared.insert(r.compared.begin(), r.compared.end());
    for (const std::string& k : r.skipped) all.skipped.insert(k);
    if (totals.contains("by_range"))
        for (auto& [key, group] : totals["by_range"].items()) {
            auto range = range_of(key);
            EXPECT_TRUE(range.has_value()) << key;
            // A bad range is already reported, so it is passed over and the remaining ones still
            // get checked.
            if (!range) continue;
            sum_result g = check_sums(doc, group, pages_between(doc, range->first, range->second), bases, key);
            // Range keys get the range in front, as in "0x000000-0x01E000 spins", which keeps them
            // apart from the top-level "spins".
            for (const std::string& k : g.compared) all.compared.insert(key + " " + k);
            for (const std::string& k : g.skipped) all.skipped.insert(key + " " + k);
        }
    return all;
}

TEST(Manifests, PagesMatchTheTablesPageLists) {
    for (const edition_manifest& e : editions) {
        SCOPED_TRACE(e.file);
        json doc = load(e);
        ASSERT_TRUE(doc.is_object());
        EXPECT_EQ(doc["edition"], e.name);
        EXPECT_EQ(doc["set"], e.set);
        EXPECT_EQ(doc["totals"]["pages"], e.page_count);
        const json& pages = doc["pages"];
        ASSERT_TRUE(pages.is_array());
        // Fatal, because the loop below indexes the manifest and the table with the same `i`. It
        // also means both must list the pages in the same order.
        ASSERT_EQ(int(pages.size()), e.page_count);
        std::set<int> slots;
        for (int i = 0; i < e.page_count; ++i) {
            const json& p = pages[i];
            const translated_page& t = e.pages[i];
            SCOPED_TRACE(t.function);
            std::uint32_t base = address(p["base"], "base");
            EXPECT_EQ(base, t.base);
            // The slot is the base in steps of 0x2000: 0x012000 >> 13 is 9.
            EXPECT_EQ(p["slot"], int(base >> 13));
            EXPECT_TRUE(slots.insert(p["slot"].get<int>()).second) << "two pages share a slot";
            // The unit is the top byte of the 24-bit base, so 0x012000 belongs to "0x01".
            EXPECT_EQ(hex(p["unit"], 2), base >> 16);
            EXPECT_EQ(p["function"], t.function);
            if (t.falls_into) {
                // Where the table says the page falls through, silence is accepted only if the
                // manifest is unmerged or lists the member as missing.
                ASSERT_TRUE(p.contains("fall_through_out") || !required(doc, p, "fall_through_out"));
                if (p.contains("fall_through_out")) {
                    // The table gives an address and the manifest a page base, so the offset
                    // within the page is masked off first.
                    EXPECT_EQ(hex(p["fall_through_out"]), t.falls_into & ~(PAGE_SIZE - 1));
                }
            }
        }
    }
}

TEST(Manifests, UnitsHoldTheirPagesAndTheRoutinesTheyCall) {
    const std::set<std::string> routines = {"mem_read8",  "mem_read16",  "mem_read32",
                                            "mem_write8", "mem_write16", "mem_write32"};
    for (const edition_manifest& e : editions) {
        SCOPED_TRACE(e.file);
        json doc = load(e);
        // What each unit claims to hold. The pages are then played against these maps, in both
        // directions.
        std::map<std::uint32_t, std::set<std::string>> unit_routines;
        std::map<std::uint32_t, std::set<std::uint32_t>> unit_pages;
        for (const json& u : doc["units"]) {
            std::optional<std::uint32_t> n = hex(u["unit"], 2);
            ASSERT_TRUE(n.has_value()) << u.dump();
            char name[32];
            std::snprintf(name, sizeof name, "%s_unit_%02x", e.prefix, unsigned(*n));
            EXPECT_EQ(u["name"], name);
            // emplace refuses a unit number that is already there, so a repeated unit stops the
            // test before its lists are mixed with the first one's.
            ASSERT_TRUE(unit_routines.emplace(*n, std::set<std::string>{}).second) << "unit listed twice";
            for (const json& r : u["routines"]) {
                EXPECT_EQ(routines.count(r.get<std::string>()), 1u) << r.dump();
                EXPECT_TRUE(unit_routines[*n].insert(r.get<std::string>()).second) << r.dump();
            }
            for (const json& b : u["pages"]) unit_pages[*n].insert(address(b, name));
        }
        std::map<std::uint32_t, std::set<std::string>> called;
        std::map<std::uint32_t, bool> all_known;
        for (const json& p : doc["pages"]) {
            std::uint32_t base = address(p["base"], "base"), unit = base >> 16;
            SCOPED_TRACE(p["function"].dump());
            ASSERT_EQ(unit_routines.count(unit), 1u) << "page of an unlisted unit";
            EXPECT_EQ(unit_pages[unit].count(base), 1u) << "unit does not list the page";
            // Pages are struck off as they are found; what remains afterwards is listed by a unit
            // without being a page.
            unit_pages[unit].erase(base);
            // Leaves an existing entry alone, so a false set by an earlier page of the unit is not
            // turned back to true.
            all_known.try_emplace(unit, true);
            if (!p.contains("routines")) {
                // Without this page's routines the union in `called` may be too small, so the
                // exact comparison is dropped for the unit. Pages that do state theirs are still
                // checked against the unit's list.
                all_known[unit] = false;
                continue;
            }
            for (const json& r : p["routines"]) {
                // A page calls only its own unit's copies.
                EXPECT_EQ(unit_routines[unit].count(r.get<std::string>()), 1u) << r.dump();
                called[unit].insert(r.get<std::string>());
            }
        }
        for (auto& [unit, left] : unit_pages) {
            EXPECT_TRUE(left.empty()) << "unit " << unit << " lists a page that is none";
        }
        // A unit carries a copy of exactly the routines its pages call out of line.
        for (auto& [unit, known] : all_known)
            if (known) {
                EXPECT_EQ(called[unit], unit_routines[unit]) << "unit " << unit;
            }
    }
}

TEST(Manifests, EveryPagesFiguresLieWithinItsBounds) {
    for (const edition_manifest& e : editions) {
        SCOPED_TRACE(e.file);
        json doc = load(e);
        std::set<std::uint32_t> bases = bases_of(doc);
        // Clears the offset within the page, which gives the base of the page that holds the
        // address.
        auto page_of = [](std::uint32_t pc) { return pc & ~(PAGE_SIZE - 1); };
        for (const json& p : doc["pages"]) {
            const std::string where = p["function"].get<std::string>();
            SCOPED_TRACE(where);
            const std::uint32_t base = address(p["base"], where);
            // PCs are even and the upper bound is exclusive, so the last one accepted is base +
            // PAGE_SIZE - 2.
            auto in_page = [&](std::uint32_t pc) { return pc >= base && pc < base + PAGE_SIZE && pc % 2 == 0; };

            // Each stays empty when the page does not state it, and the comparisons that need it
            // are then left out.
            std::optional<std::uint32_t> lowest, highest;
            if (const json* v = member(p, {"entries", "lowest"})) lowest = address(*v, "lowest");
            if (const json* v = member(p, {"entries", "highest"})) highest = address(*v, "highest");
            if (lowest) {
                EXPECT_TRUE(in_page(*lowest));
            }
            if (highest) {
                EXPECT_TRUE(in_page(*highest));
            }
            if (lowest && highest) {
                EXPECT_LE(*lowest, *highest);
            }
            std::set<std::uint32_t> entries;
            if (const json* listed = member(p, {"entries", "listed"})) {
                for (const json& x : *listed) {
                    std::uint32_t pc = address(x["pc"], "entry");
                    EXPECT_TRUE(in_page(pc)) << x["pc"];
                    if (lowest) {
                        EXPECT_GE(pc, *lowest) << x["pc"];
                    }
                    if (highest) {
                        EXPECT_LE(pc, *highest) << x["pc"];
                    }
                    EXPECT_TRUE(entries.insert(pc).second) << "entry listed twice: " << x["pc"];
                }
                if (auto count = integer(p, {"entries", "count"})) {
                    // The list may hold just some of the entries, so the count is an upper limit,
                    // not an equality.
                    EXPECT_LE(long(entries.size()), *count);
                }
            }

            auto count = integer(p, {"interpreted", "count"});
            auto inl = integer(p, {"interpreted", "inline"}), tail = integer(p, {"interpreted", "tail"});
            if (count && inl && tail) {
                // Checked only where all three are stated; a page may give the count without the
                // split.
                EXPECT_EQ(*inl + *tail, *count);
            }
            long listed_inline = 0, listed_tail = 0;
            std::set<std::uint32_t> steps;
            if (const json* s = member(p, {"interpreted", "steps"}))
                for (const json& x : *s) {
                    std::uint32_t pc = address(x["pc"], "step");
                    EXPECT_TRUE(in_page(pc)) << x["pc"];
                    EXPECT_TRUE(steps.insert(pc).second) << "step listed twice: " << x["pc"];
                    std::string form = x.value("form", "");
                    if (form == "inline") {
                        ++listed_inline;
                        if (!x.contains("length") || !x["length"].is_number_integer()) {
                            ADD_FAILURE() << x["pc"] << " is inline without a length";
                            // The step is already counted as inline, so leaving early skips just
                            // the length check.
                            continue;
                        }
                        long len = x["length"].get<long>();
                        // One to five 16-bit words; an odd length fails as well.
                        EXPECT_TRUE(len >= 2 && len <= 10 && len % 2 == 0) << x["pc"] << " length " << len;
                    } else if (form == "tail") {
                        ++listed_tail;
                    } else {
                        ADD_FAILURE() << x["pc"] << " has no form";
                    }
                }
            if (count) {
                // Like the entries, the listed steps may be a part of those counted, in total and
                // for each form.
                EXPECT_LE(long(steps.size()), *count);
            }
            if (inl) {
                EXPECT_LE(listed_inline, *inl);
            }
            if (tail) {
                EXPECT_LE(listed_tail, *tail);
            }

            if (const json* s = member(p, {"spins"}))
                for (const json& x : *s) {
                    EXPECT_TRUE(in_page(address(x["pc"], "spin"))) << x["pc"];
                    if (x.contains("cycles")) {
                        EXPECT_TRUE(x["cycles"] == 6 || x["cycles"] == 10) << x["pc"];
                    }
                }
            // Fall-throughs name the neighbouring page of the edition.
            if (p.contains("fall_through_out")) {
                std::uint32_t next = address(p["fall_through_out"], "fall_through_out");
                EXPECT_EQ(bases.count(next), 1u) << "falls into no page";
                // A fall-through leads into the page directly above and no further.
                EXPECT_EQ(next, base + PAGE_SIZE);
            }
            if (const json* in = member(p, {"fall_through_in"}))
                for (const json& b : *in) {
                    std::uint32_t from = address(b, "fall_through_in");
                    EXPECT_EQ(bases.count(from), 1u) << b;
                    EXPECT_EQ(from + PAGE_SIZE, base) << b;
                }
            // Constant targets that leave the page are entry PCs of a translated page.
            if (const json* out = member(p, {"out_of_page", "listed"}))
                for (const json& x : *out) {
                    // Just the exits that state a target can be checked.
                    if (!x.contains("target")) continue;
                    std::uint32_t target = address(x["target"], "target");
                    // A target inside the page itself would not be an exit.
                    EXPECT_NE(page_of(target), base) << x["target"];
                    EXPECT_EQ(bases.count(page_of(target)), 1u) << x["target"] << " lies in no translated page";
                }
        }
    }
}

TEST(Manifests, TotalsAreTheSumsOfThePagesFigures) {
    for (const edition_manifest& e : editions) {
        SCOPED_TRACE(e.file);
        json doc = load(e);
        sum_result r = check_all_totals(doc);
        // Each page supplies 1 for "pages", so that sum can always be formed; its absence from
        // `compared` would mean the totals do not state it.
        EXPECT_EQ(r.compared.count("pages"), 1u);
    }
}

// The edition-level Parts state some page figures too; a page that carries
// the same figure agrees, or quotes the disagreement among its conflicts.
TEST(Manifests, PagesAgreeWithTheEditionLevelFigures) {
    for (const edition_manifest& e : editions) {
        SCOPED_TRACE(e.file);
        json doc = load(e);
        std::map<std::uint32_t, const json*> pages;
        for (const json& p : doc["pages"]) pages[address(p["base"], "base")] = &p;
        // If the manifest has no "page_figures", this is null and the loop runs zero times.
        for (const json& stated : doc["page_figures"]) {
            std::uint32_t base = address(stated["base"], "page_figures");
            ASSERT_EQ(pages.count(base), 1u) << stated["base"];
            const json& page = *pages[base];
            SCOPED_TRACE(page["function"].dump());
            // Any conflict noted on the page excuses all differences in its figures, not just in
            // the member it is about. It does not excuse an absent member.
            bool may_differ = page.contains("conflicts") && !page["conflicts"].empty();
            // `member` is the top-level name under which "missing" would list the absence:
            // "entries" for a difference in entries.lowest, for instance.
            auto agree = [&](const json& want, const json* got, const std::string& what, const char* member) {
                if (!got) {
                    EXPECT_FALSE(required(doc, page, member)) << what << " missing";
                    return;
                }
                if (*got != want && !may_differ) {
                    ADD_FAILURE() << what << ": stated " << want << ", page " << *got;
                }
            };
            for (const char* group : {"entries", "interpreted", "figures"})
                if (stated.contains(group))
                    for (auto& [k, v] : stated[group].items()) agree(v, member(page, {group, k.c_str()}), k, group);
            for (const char* key : {"fall_through_out", "fall_through_in"})
                if (stated.contains(key)) agree(stated[key], member(page, {key}), key, key);
            if (stated.contains("spins")) {
                const json* got = member(page, {"spins"});
                // Spins are compared as sets of PCs; their order and their other members play no
                // part.
                std::set<std::string> want_pcs, got_pcs;
                for (const json& s : stated["spins"]) want_pcs.insert(s["pc"]);
                if (got)
                    for (const json& s : *got) got_pcs.insert(s["pc"]);
                if (got && want_pcs != got_pcs && !may_differ) {
                    ADD_FAILURE() << "spins differ";
                }
                if (!got) {
                    EXPECT_FALSE(required(doc, page, "spins")) << "spins missing";
                }
            }
        }
    }
}

// Once the page fragments are merged every page carries its entries,
// interpreted steps, routines, spins and bus addresses, but for what
// "missing" lists, and every stated sum can be checked.
TEST(Manifests, AMergedManifestLeavesNoTotalUnchecked) {
    for (const edition_manifest& e : editions) {
        SCOPED_TRACE(e.file);
        json doc = load(e);
        // An unmerged manifest may leave out any of this.
        if (!merged(doc)) continue;
        for (const json& p : doc["pages"]) {
            SCOPED_TRACE(p["function"].dump());
            if (required(doc, p, "entries"))
                for (const char* k : {"count", "lowest", "highest"}) {
                    // "missing" speaks of "entries" as a whole, so one line there excuses all
                    // three members.
                    EXPECT_NE(member(p, {"entries", k}), nullptr) << k;
                }
            if (required(doc, p, "interpreted")) {
                EXPECT_TRUE(integer(p, {"interpreted", "count"}).has_value());
            }
            for (const char* k : {"routines", "spins"})
                if (required(doc, p, k)) {
                    const json* m = member(p, {k});
                    // An empty array is enough, since it states that there are none.
                    EXPECT_TRUE(m && m->is_array()) << k;
                }
            if (required(doc, p, "bus")) {
                const json* bus = member(p, {"bus"});
                EXPECT_TRUE(bus && bus->is_object()) << "bus";
            }
        }
        sum_result r = check_all_totals(doc);
        for (const std::string& k : r.skipped) {
            // Matched by ending because range totals carry their range in front. "inline_lengths"
            // does not end in "inline" and needs its own test; a skipped "tail_next_entry" is
            // tolerated.
            bool needed = k.ends_with("entry_pcs") || k.ends_with("interpreted") || k.ends_with("inline") ||
                          k.ends_with("tail") || k.ends_with("inline_lengths") || k.ends_with("spins") ||
                          k.ends_with("fall_throughs");
            EXPECT_FALSE(needed) << k << " could not be summed";
        }
    }
}

// "missing" names members that are absent indeed, each with why, and
// only where the manifest does not claim to be complete.
TEST(Manifests, MissingMembersAreAbsentAndSayWhy) {
    for (const edition_manifest& e : editions) {
        SCOPED_TRACE(e.file);
        json doc = load(e);
        if (!doc.contains("missing")) continue;
        EXPECT_FALSE(complete(doc));
        std::map<std::string, const json*> pages;
        // Keyed by the text of the base, so an entry in "missing" has to spell it exactly as the
        // page does.
        for (const json& p : doc["pages"]) pages[p["base"].get<std::string>()] = &p;
        std::set<std::string> seen;
        for (const json& m : doc["missing"]) {
            ASSERT_TRUE(m.is_string()) << m.dump();
            const std::string& text = m.get_ref<const std::string&>();
            // The first space ends the base and the first colon ends the name: "0x012000 spins:
            // ..." has them at 8 and 14, which leaves the five letters of "spins" between them.
            const size_t space = text.find(' '), colon = text.find(':');
            ASSERT_TRUE(space != std::string::npos && colon != std::string::npos && space < colon) << text;
            const std::string base = text.substr(0, space), name = text.substr(space + 1, colon - space - 1);
            // The reason is not part of the key, so the same member with a second reason still
            // counts as listed twice.
            EXPECT_TRUE(seen.insert(base + " " + name).second) << "listed twice: " << text;
            // Fatal, because the next line dereferences the page found under this base.
            ASSERT_EQ(pages.count(base), 1u) << text;
            EXPECT_FALSE(pages[base]->contains(name)) << "the page carries it: " << text;
            // Asks for at least ten characters after the colon, the space included.
            EXPECT_GT(text.size(), colon + 10) << "no reason given: " << text;
        }
    }
}

// Edition-wide conflicts quote the texts that disagree.
TEST(Manifests, EditionConflictsQuoteBothTexts) {
    for (const edition_manifest& e : editions) {
        SCOPED_TRACE(e.file);
        json doc = load(e);
        if (!doc.contains("conflicts")) continue;
        for (const json& c : doc["conflicts"]) {
            ASSERT_TRUE(c.is_string()) << c.dump();
            const std::string& text = c.get_ref<const std::string&>();
            // Two quoted texts take four quotation marks. They are counted after parsing, so the
            // backslashes of the JSON escapes are gone.
            EXPECT_GE(std::count(text.begin(), text.end(), '"'), 4) << text;
        }
    }
}

}  // namespace
