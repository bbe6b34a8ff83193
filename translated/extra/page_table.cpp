// The extra edition's page table, counts and pages. A page function
// exists only when the translator generated it from the user's program ROM
// at build time; the others stay null and their pages run in the
// interpreter with the same results.
#include "translated/page_image.h"

// Defined by the generated code units; absent ones resolve to null.
std::uint32_t extra_page_000000(std::uint32_t pc) __attribute__((weak));
// Without the weak attribute, a page that no unit defines would be an undefined symbol and stop
// the link, since the table takes its address. The price is that a mismatch is silent: the
// parameter type and the global namespace are part of the linked name, so a definition that
// differs in either leaves the pointer null, and the page is interpreted without an error.
std::uint32_t extra_page_002000(std::uint32_t pc) __attribute__((weak));
std::uint32_t extra_page_004000(std::uint32_t pc) __attribute__((weak));
std::uint32_t extra_page_006000(std::uint32_t pc) __attribute__((weak));
std::uint32_t extra_page_010000(std::uint32_t pc) __attribute__((weak));
// Bases are multiples of 0x2000 but not contiguous: between 0x010000 and 0x028000 lie eleven such
// steps that have no function here.
std::uint32_t extra_page_028000(std::uint32_t pc) __attribute__((weak));
std::uint32_t extra_page_0b6000(std::uint32_t pc) __attribute__((weak));
std::uint32_t extra_page_0b8000(std::uint32_t pc) __attribute__((weak));
std::uint32_t extra_page_0d6000(std::uint32_t pc) __attribute__((weak));
std::uint32_t extra_page_0e2000(std::uint32_t pc) __attribute__((weak));
// Only the PC is passed as an argument. A generated page takes registers, flags and cycles from
// the live context through `machine::load`, so that context must be up to date before a call
// through the pointer, and must be read again after it.
std::uint32_t extra_page_0e4000(std::uint32_t pc) __attribute__((weak));
std::uint32_t extra_page_0e6000(std::uint32_t pc) __attribute__((weak));
std::uint32_t extra_page_0e8000(std::uint32_t pc) __attribute__((weak));
std::uint32_t extra_page_0ea000(std::uint32_t pc) __attribute__((weak));
std::uint32_t extra_page_0ec000(std::uint32_t pc) __attribute__((weak));
std::uint32_t extra_page_0f8000(std::uint32_t pc) __attribute__((weak));
std::uint32_t extra_page_10c000(std::uint32_t pc) __attribute__((weak));
std::uint32_t extra_page_110000(std::uint32_t pc) __attribute__((weak));
std::uint32_t extra_page_11c000(std::uint32_t pc) __attribute__((weak));
std::uint32_t extra_page_11e000(std::uint32_t pc) __attribute__((weak));
std::uint32_t extra_page_122000(std::uint32_t pc) __attribute__((weak));
std::uint32_t extra_page_124000(std::uint32_t pc) __attribute__((weak));
std::uint32_t extra_page_126000(std::uint32_t pc) __attribute__((weak));
std::uint32_t extra_page_128000(std::uint32_t pc) __attribute__((weak));
// A weak undefined reference does not make the linker pull a member out of a static library, so
// the generated units have to be linked as object files, or be pulled in by something else, for
// these pointers to be set.
std::uint32_t extra_page_12a000(std::uint32_t pc) __attribute__((weak));
std::uint32_t extra_page_12c000(std::uint32_t pc) __attribute__((weak));
std::uint32_t extra_page_12e000(std::uint32_t pc) __attribute__((weak));
std::uint32_t extra_page_134000(std::uint32_t pc) __attribute__((weak));
std::uint32_t extra_page_136000(std::uint32_t pc) __attribute__((weak));
std::uint32_t extra_page_13a000(std::uint32_t pc) __attribute__((weak));
std::uint32_t extra_page_13e000(std::uint32_t pc) __attribute__((weak));
std::uint32_t extra_page_144000(std::uint32_t pc) __attribute__((weak));
std::uint32_t extra_page_150000(std::uint32_t pc) __attribute__((weak));
std::uint32_t extra_page_154000(std::uint32_t pc) __attribute__((weak));
std::uint32_t extra_page_156000(std::uint32_t pc) __attribute__((weak));
std::uint32_t extra_page_15c000(std::uint32_t pc) __attribute__((weak));
std::uint32_t extra_page_162000(std::uint32_t pc) __attribute__((weak));
std::uint32_t extra_page_166000(std::uint32_t pc) __attribute__((weak));
std::uint32_t extra_page_168000(std::uint32_t pc) __attribute__((weak));
std::uint32_t extra_page_16a000(std::uint32_t pc) __attribute__((weak));
std::uint32_t extra_page_16e000(std::uint32_t pc) __attribute__((weak));
std::uint32_t extra_page_170000(std::uint32_t pc) __attribute__((weak));
std::uint32_t extra_page_172000(std::uint32_t pc) __attribute__((weak));
std::uint32_t extra_page_174000(std::uint32_t pc) __attribute__((weak));
std::uint32_t extra_page_176000(std::uint32_t pc) __attribute__((weak));
std::uint32_t extra_page_178000(std::uint32_t pc) __attribute__((weak));
std::uint32_t extra_page_17a000(std::uint32_t pc) __attribute__((weak));
std::uint32_t extra_page_19e000(std::uint32_t pc) __attribute__((weak));
std::uint32_t extra_page_1a0000(std::uint32_t pc) __attribute__((weak));

// Rows stand in ascending order of base, and each name ends in the base as six lowercase hex
// digits: 0x0B6000 gives extra_page_0b6000. The last column is zero or an address in the page
// 0x2000 above, which then has a row of its own: 0x16E000 has 0x170006, six bytes into 0x170000. A
// new page needs a declaration, a row and a larger EXTRA_PAGES; one row too many is a compile
// error, while one too few leaves an empty row at the end of the array.
constexpr translated_page extra_pages[EXTRA_PAGES] = {
    {0x000000, "extra_page_000000", extra_page_000000, 0x002002},
    {0x002000, "extra_page_002000", extra_page_002000, 0x000000},
    {0x004000, "extra_page_004000", extra_page_004000, 0x000000},
    {0x006000, "extra_page_006000", extra_page_006000, 0x000000},
    {0x010000, "extra_page_010000", extra_page_010000, 0x000000},
    {0x028000, "extra_page_028000", extra_page_028000, 0x000000},
    {0x0B6000, "extra_page_0b6000", extra_page_0b6000, 0x000000},
    {0x0B8000, "extra_page_0b8000", extra_page_0b8000, 0x000000},
    {0x0D6000, "extra_page_0d6000", extra_page_0d6000, 0x000000},
    {0x0E2000, "extra_page_0e2000", extra_page_0e2000, 0x000000},
    {0x0E4000, "extra_page_0e4000", extra_page_0e4000, 0x0E6002},
    {0x0E6000, "extra_page_0e6000", extra_page_0e6000, 0x000000},
    {0x0E8000, "extra_page_0e8000", extra_page_0e8000, 0x000000},
    {0x0EA000, "extra_page_0ea000", extra_page_0ea000, 0x000000},
    {0x0EC000, "extra_page_0ec000", extra_page_0ec000, 0x000000},
    {0x0F8000, "extra_page_0f8000", extra_page_0f8000, 0x000000},
    {0x10C000, "extra_page_10c000", extra_page_10c000, 0x000000},
    {0x110000, "extra_page_110000", extra_page_110000, 0x000000},
    {0x11C000, "extra_page_11c000", extra_page_11c000, 0x000000},
    {0x11E000, "extra_page_11e000", extra_page_11e000, 0x000000},
    {0x122000, "extra_page_122000", extra_page_122000, 0x124002},
    {0x124000, "extra_page_124000", extra_page_124000, 0x000000},
    {0x126000, "extra_page_126000", extra_page_126000, 0x000000},
    {0x128000, "extra_page_128000", extra_page_128000, 0x000000},
    {0x12A000, "extra_page_12a000", extra_page_12a000, 0x000000},
    {0x12C000, "extra_page_12c000", extra_page_12c000, 0x000000},
    {0x12E000, "extra_page_12e000", extra_page_12e000, 0x000000},
    {0x134000, "extra_page_134000", extra_page_134000, 0x136002},
    {0x136000, "extra_page_136000", extra_page_136000, 0x000000},
    {0x13A000, "extra_page_13a000", extra_page_13a000, 0x000000},
    {0x13E000, "extra_page_13e000", extra_page_13e000, 0x000000},
    {0x144000, "extra_page_144000", extra_page_144000, 0x000000},
    {0x150000, "extra_page_150000", extra_page_150000, 0x000000},
    {0x154000, "extra_page_154000", extra_page_154000, 0x000000},
    {0x156000, "extra_page_156000", extra_page_156000, 0x000000},
    {0x15C000, "extra_page_15c000", extra_page_15c000, 0x000000},
    {0x162000, "extra_page_162000", extra_page_162000, 0x000000},
    {0x166000, "extra_page_166000", extra_page_166000, 0x168000},
    {0x168000, "extra_page_168000", extra_page_168000, 0x000000},
    {0x16A000, "extra_page_16a000", extra_page_16a000, 0x000000},
    {0x16E000, "extra_page_16e000", extra_page_16e000, 0x170006},
    {0x170000, "extra_page_170000", extra_page_170000, 0x000000},
    {0x172000, "extra_page_172000", extra_page_172000, 0x000000},
    {0x174000, "extra_page_174000", extra_page_174000, 0x000000},
    {0x176000, "extra_page_176000", extra_page_176000, 0x178000},
    {0x178000, "extra_page_178000", extra_page_178000, 0x000000},
    {0x17A000, "extra_page_17a000", extra_page_17a000, 0x000000},
    {0x19E000, "extra_page_19e000", extra_page_19e000, 0x000000},
    {0x1A0000, "extra_page_1a0000", extra_page_1a0000, 0x000000},
};

// This runs at compile time, so it has bases, names and the last column to go by, but not which
// pages are present: whether a weak address is null is settled at link time and is no constant
// expression.
static_assert(well_formed(extra_pages, "extra_page_"));

// `constinit` stops the build if the image cannot be made at compile time, so it is complete
// before any dynamic initializer runs and start-up order does not matter. Being neither const nor
// constexpr, it stays writable at run time, unlike the rows it is made from.
static constinit page_image extra_image = make_page_image(extra_pages);
// A reference, not a copy: the image has internal linkage, and other units reach its entries
// through this name, so a write through it changes the one table they share. It also keeps
// `extra_image` from being made const, as it binds to a page_table that is not.
page_table& extra_page_table = extra_image.entries;
