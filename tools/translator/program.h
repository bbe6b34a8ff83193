// Code discovery and the translated program's shape: which instructions
// are code, which PCs enter each page, and what each page hands to the
// interpreter. Private to the translator.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "tools/translator/decode.h"
#include "translated/page_tables.h"

namespace zkt {

// Costs the interpreter charges on the 68EC020, taken from its own tables.
struct Costs {
    const u8* column = nullptr;  // base cost per instruction word
    i32 bcc8_untaken = 0, bcc16_untaken = 0, dbcc_loop = 0, dbcc_expired = 0, scc_true = 0;
    i32 movem_word_shift = 0, movem_long_shift = 0;
    i32 shift_count_shift = 0;     // rotates charge count << this per position
    const u8* index_ea = nullptr;  // full extension format, by its low six bits
    int base(u32 word) const { return column[word & 0xFFFF]; }
};

struct Options {
    std::string prefix = "orig";  // orig_page_000000, orig_unit_00, orig_page_table
    // The prefix names an edition, whose page list gives the pages and
    // holds the table; any other prefix gets a table of its own.
    std::span<const translated_page> edition_pages;
    std::vector<u32> seeds;  // PCs known to be code (vectors are added by the walk)
    std::set<u32> pages;     // pages to translate (empty: every page with code)
    // PCs that must be left to the interpreter, with the form of the
    // hand-over where it is fixed (none: as the instruction's kind gives it).
    std::map<u32, std::optional<Step>> interpreted;
    bool vectors = true;  // take the exception vectors as seeds
};

// Why a PC is an entry of its page, in the order in which origins count.
enum class Origin { returned, return_address, after_tail, written_code, computed_only };

struct Page {
    std::vector<u32> insns;  // instruction starts in ascending order
    std::set<u32> entries;
    std::vector<u32> spins;
    std::vector<u32> interpreted_inline, interpreted_tail;
    std::set<u32> out_targets;  // constant targets outside the page
    u32 out_sites = 0;
    bool falls_through = false;
    u32 fall_through_pc = 0;
    std::map<u32, int> bus_constants;  // constant addresses outside RAM and ROM, by access width
};

struct Program {
    Rom rom;
    Options opt;
    Costs costs;
    std::map<u32, Insn> insns;
    std::map<u32, Origin> entries;  // PC -> first origin that fits
    std::map<u32, Page> pages;      // by page index
    u32 native_count() const;
    u32 interpreted_count() const;
    bool translatable(u32 pc) const;
    // An in-page constant target that the page can reach natively.
    bool native_target(u32 from_pc, u32 target) const;
};

// Finds the code and builds the pages.
void discover(Program& p);

}  // namespace zkt
