// zk_translate: translates a 68EC020 program ROM into C++ page functions.
//
//   zk_translate --out DIR --prefix NAME (--rom FILE | --romset PATH --edition N)
//                [--units N] [--seed PC]... [--manifest FILE] [--report FILE]
//                [--report-seeded] [--strict]
//
// --rom takes a raw ROM image (the tests' synthetic programs); --romset
// takes the user's set and checks it with the board's own loader. An
// edition's prefix ("orig", "extra") translates the pages of that
// edition's page list; any other prefix gets a page table of its own.
// The manifest seeds the build's entries and fixes its step forms; the
// report compares the manifest with a second translation made by the
// rules alone, since a seeded one agrees with it by construction
// (--report-seeded reports on the build's own translation instead).
// Where the build's translation differs from the manifest, standard error
// says so; with --strict the run then fails, its files still written.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "board/board.h"
#include "host/files.h"
#include "translated/page_tables.h"
#include "tools/translator/emit.h"
#include "tools/translator/report.h"

namespace zkt {
Costs interpreter_costs();
}

namespace {

using namespace zkt;

bool write_text(const std::string& path, const std::string& text) {
    return zkhost::replace_file(path, text.data(), text.size());
}

// Writes only when the text changed, so an unchanged translation does not
// rebuild its units.
bool update_text(const std::string& path, const std::string& text) {
    std::vector<u8> old;
    if (zkhost::read_regular_file(path, old, text.size()) && old.size() == text.size() &&
        (old.empty() || std::memcmp(old.data(), text.data(), old.size()) == 0))
        return true;
    return write_text(path, text);
}

bool read_file(const std::string& path, std::vector<u8>& out) { return zkhost::read_regular_file(path, out); }

int fail(const std::string& text) {
    std::fprintf(stderr, "zk_translate: %s\n", text.c_str());
    return 1;
}

// What the command line asks for.
struct Args {
    std::string out_dir, rom_path, romset, manifest_path, report_path;
    int edition = -1, units = 32;
    bool report_seeded = false, strict = false;
    Options opt;
};

constexpr const char* usage =
    "usage: zk_translate --out DIR --prefix NAME (--rom FILE | --romset PATH --edition N) [--units N] "
    "[--seed PC]... [--manifest FILE] [--report FILE] [--report-seeded] [--strict]";

// The options, or what is wrong with them.
bool parse_args(int argc, char** argv, Args& args, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
        if (a == "--out")
            args.out_dir = value();
        else if (a == "--prefix")
            args.opt.prefix = value();
        else if (a == "--rom")
            args.rom_path = value();
        else if (a == "--romset")
            args.romset = value();
        else if (a == "--edition")
            args.edition = std::atoi(value().c_str());
        else if (a == "--units")
            args.units = std::atoi(value().c_str());
        else if (a == "--seed")
            args.opt.seeds.push_back(u32(std::strtoul(value().c_str(), nullptr, 0)));
        else if (a == "--manifest")
            args.manifest_path = value();
        else if (a == "--report")
            args.report_path = value();
        else if (a == "--report-seeded")
            args.report_seeded = true;
        else if (a == "--strict")
            args.strict = true;
        else {
            error = "unknown option " + a;
            return false;
        }
    }
    if (args.out_dir.empty() || (args.rom_path.empty() == args.romset.empty())) {
        error = usage;
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Args args;
    std::string error;
    if (!parse_args(argc, argv, args, error)) return fail(error);
    if (args.opt.prefix == "orig")
        args.opt.edition_pages = orig_pages;
    else if (args.opt.prefix == "extra")
        args.opt.edition_pages = extra_pages;
    if (args.units < 1 || args.units > 32) return fail("--units must lie between 1 and 32");

    std::vector<u8> image;
    if (!args.romset.empty()) {
        if (args.edition != 0 && args.edition != 1) return fail("--romset needs --edition 0 or 1");
        if (!board_load(args.edition, args.romset.c_str())) {
            // The loader's first sentence names the file at fault.
            std::string why = board_last_error();
            const size_t end = why.find(". ");
            return fail(end == std::string::npos ? why : why.substr(0, end + 1));
        }
        image.assign(board_program_rom(), board_program_rom() + PROGRAM_ROM_SIZE);
    } else if (!read_file(args.rom_path, image)) {
        return fail("cannot read " + args.rom_path);
    }
    if (image.size() > PROGRAM_ROM_SIZE) image.resize(PROGRAM_ROM_SIZE);

    Program p;
    p.rom.bytes = image.data();
    p.rom.size = u32(image.size());
    p.costs = interpreter_costs();
    for (const translated_page& pg : args.opt.edition_pages) args.opt.pages.insert(u32(pg.slot()));
    p.opt = args.opt;
    Manifest manifest;
    if (!args.manifest_path.empty()) {
        if (!load_manifest(args.manifest_path, manifest, error)) return fail(error);
        apply_manifest(manifest, p.opt);
    }
    discover(p);
    for (const auto& [index, pg] : p.pages)
        if (page_unit(index << PAGE_SHIFT) >= u32(args.units)) return fail("code found beyond the units asked for");

    if (!zkhost::make_folders(args.out_dir)) return fail("cannot create " + args.out_dir);
    for (int u = 0; u < args.units; ++u) {
        char name[64];
        std::snprintf(name, sizeof name, "/%s_unit_%02x.cpp", p.opt.prefix.c_str(), u);
        if (!update_text(args.out_dir + name, emit_unit(p, u32(u)))) return fail(std::string("cannot write ") + name);
    }
    if (!update_text(args.out_dir + "/" + p.opt.prefix + "_table.cpp", emit_table(p)))
        return fail("cannot write the table");
    if (!args.report_path.empty()) {
        std::string report;
        if (args.manifest_path.empty() || args.report_seeded) {
            report = conformance_report(p, args.manifest_path.empty() ? nullptr : &manifest);
        } else {
            // The edition's pages (or, for another prefix, the manifest's),
            // without the seeds and step forms the manifest adds.
            Program rules;
            rules.rom = p.rom;
            rules.costs = p.costs;
            rules.opt = args.opt;
            if (rules.opt.pages.empty()) rules.opt.pages = p.opt.pages;
            discover(rules);
            report = conformance_report(rules, &manifest, &p);
        }
        if (!write_text(args.report_path, report)) return fail("cannot write " + args.report_path);
    }
    std::printf("zk_translate: %s: %zu pages, %u native and %u interpreted instructions\n", p.opt.prefix.c_str(),
                p.pages.size(), p.native_count(), p.interpreted_count());
    if (!args.manifest_path.empty()) {
        const std::vector<std::string> differences = manifest_differences(p, manifest);
        if (!differences.empty()) {
            std::string text =
                p.opt.prefix + ": the translation differs from the manifest " + args.manifest_path + " in " +
                (differences.size() == 1 ? "1 place (" : std::to_string(differences.size()) + " places (the first: ") +
                differences.front() + ")";
            text +=
                args.report_path.empty() ? std::string(".") : "; the report " + args.report_path + " lists them all.";
            if (args.strict) return fail(text);
            std::fprintf(stderr, "zk_translate: %s\n", text.c_str());
        }
    }
    return 0;
}
