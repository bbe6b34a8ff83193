// The original edition's page table, counts and pages. A page function
// exists only when the translator generated it from the user's program ROM
// at build time; the others stay null and their pages run in the
// interpreter with the same results.
#include "translated/page_image.h"

// Defined by the generated code units; absent ones resolve to null.
std::uint32_t orig_page_000000(std::uint32_t pc) __attribute__((weak));
// The prefix keeps these functions apart from the extra edition's at the same base:
// orig_page_002000 and extra_page_002000 are different symbols and can be linked into one program.
// The return type, unlike the parameter, is not part of the linked name, so a definition that
// returns another type would link unnoticed.
std::uint32_t orig_page_002000(std::uint32_t pc) __attribute__((weak));
std::uint32_t orig_page_004000(std::uint32_t pc) __attribute__((weak));
std::uint32_t orig_page_006000(std::uint32_t pc) __attribute__((weak));
std::uint32_t orig_page_010000(std::uint32_t pc) __attribute__((weak));
// Both editions have a page at 0x0B8000, but the rows differ: the last column is 0x0BA000 here and
// zero in the extra edition. Rows cannot be carried over from one table to the other by changing
// the prefix alone.
std::uint32_t orig_page_0b8000(std::uint32_t pc) __attribute__((weak));
std::uint32_t orig_page_0ba000(std::uint32_t pc) __attribute__((weak));
std::uint32_t orig_page_0bc000(std::uint32_t pc) __attribute__((weak));
std::uint32_t orig_page_0be000(std::uint32_t pc) __attribute__((weak));
std::uint32_t orig_page_0c0000(std::uint32_t pc) __attribute__((weak));
std::uint32_t orig_page_0c6000(std::uint32_t pc) __attribute__((weak));
std::uint32_t orig_page_0c8000(std::uint32_t pc) __attribute__((weak));
std::uint32_t orig_page_0ca000(std::uint32_t pc) __attribute__((weak));
std::uint32_t orig_page_0cc000(std::uint32_t pc) __attribute__((weak));
std::uint32_t orig_page_0ce000(std::uint32_t pc) __attribute__((weak));
std::uint32_t orig_page_0d0000(std::uint32_t pc) __attribute__((weak));
std::uint32_t orig_page_0d2000(std::uint32_t pc) __attribute__((weak));
std::uint32_t orig_page_0d4000(std::uint32_t pc) __attribute__((weak));
// 0x0D6000 is skipped here, though the extra edition has it. A unit generated for a base without a
// row is not reached through this table until both a declaration and a row are added.
std::uint32_t orig_page_0d8000(std::uint32_t pc) __attribute__((weak));
std::uint32_t orig_page_0da000(std::uint32_t pc) __attribute__((weak));
std::uint32_t orig_page_0dc000(std::uint32_t pc) __attribute__((weak));
std::uint32_t orig_page_0de000(std::uint32_t pc) __attribute__((weak));
std::uint32_t orig_page_0e0000(std::uint32_t pc) __attribute__((weak));
std::uint32_t orig_page_0e2000(std::uint32_t pc) __attribute__((weak));
std::uint32_t orig_page_0e4000(std::uint32_t pc) __attribute__((weak));
std::uint32_t orig_page_0ea000(std::uint32_t pc) __attribute__((weak));
std::uint32_t orig_page_0f2000(std::uint32_t pc) __attribute__((weak));
std::uint32_t orig_page_102000(std::uint32_t pc) __attribute__((weak));
std::uint32_t orig_page_108000(std::uint32_t pc) __attribute__((weak));
std::uint32_t orig_page_110000(std::uint32_t pc) __attribute__((weak));
// The result goes back to the dispatcher. When it lacks PC_CHECKPOINT, `page_steps` must hold the
// straight count that goes with it; `machine::leave` and `machine::tail` see to that, and a page
// that returns in another way has to do the same.
std::uint32_t orig_page_116000(std::uint32_t pc) __attribute__((weak));
std::uint32_t orig_page_118000(std::uint32_t pc) __attribute__((weak));
std::uint32_t orig_page_11a000(std::uint32_t pc) __attribute__((weak));
std::uint32_t orig_page_11c000(std::uint32_t pc) __attribute__((weak));
std::uint32_t orig_page_12c000(std::uint32_t pc) __attribute__((weak));
std::uint32_t orig_page_12e000(std::uint32_t pc) __attribute__((weak));
std::uint32_t orig_page_13c000(std::uint32_t pc) __attribute__((weak));
std::uint32_t orig_page_13e000(std::uint32_t pc) __attribute__((weak));
std::uint32_t orig_page_144000(std::uint32_t pc) __attribute__((weak));
std::uint32_t orig_page_146000(std::uint32_t pc) __attribute__((weak));
std::uint32_t orig_page_16a000(std::uint32_t pc) __attribute__((weak));
std::uint32_t orig_page_176000(std::uint32_t pc) __attribute__((weak));
std::uint32_t orig_page_19e000(std::uint32_t pc) __attribute__((weak));
// The highest base: 0x1A0000 + 0x2000 is 0x1A2000, still below 0x200000, where ROM reads end.
std::uint32_t orig_page_1a0000(std::uint32_t pc) __attribute__((weak));

// The last column can run through several rows: 0x0B8000 has 0x0BA000, 0x0BA000 has 0x0BC000,
// 0x0BC000 has 0x0BE000, and there it ends with zero. A value other than zero lies at the start of
// the page 0x2000 above or two bytes into it, as 0x1A0002 does for 0x19E000. The array is
// constexpr so that the assertion and the image below can read it at compile time, and its size
// comes from ORIG_PAGES, which has to change with the number of rows.
constexpr translated_page orig_pages[ORIG_PAGES] = {
    {0x000000, "orig_page_000000", orig_page_000000, 0x002002},
    {0x002000, "orig_page_002000", orig_page_002000, 0x000000},
    {0x004000, "orig_page_004000", orig_page_004000, 0x000000},
    {0x006000, "orig_page_006000", orig_page_006000, 0x000000},
    {0x010000, "orig_page_010000", orig_page_010000, 0x000000},
    {0x0B8000, "orig_page_0b8000", orig_page_0b8000, 0x0BA000},
    {0x0BA000, "orig_page_0ba000", orig_page_0ba000, 0x0BC000},
    {0x0BC000, "orig_page_0bc000", orig_page_0bc000, 0x0BE000},
    {0x0BE000, "orig_page_0be000", orig_page_0be000, 0x000000},
    {0x0C0000, "orig_page_0c0000", orig_page_0c0000, 0x000000},
    {0x0C6000, "orig_page_0c6000", orig_page_0c6000, 0x000000},
    {0x0C8000, "orig_page_0c8000", orig_page_0c8000, 0x0CA000},
    {0x0CA000, "orig_page_0ca000", orig_page_0ca000, 0x000000},
    {0x0CC000, "orig_page_0cc000", orig_page_0cc000, 0x000000},
    {0x0CE000, "orig_page_0ce000", orig_page_0ce000, 0x000000},
    {0x0D0000, "orig_page_0d0000", orig_page_0d0000, 0x000000},
    {0x0D2000, "orig_page_0d2000", orig_page_0d2000, 0x000000},
    {0x0D4000, "orig_page_0d4000", orig_page_0d4000, 0x000000},
    {0x0D8000, "orig_page_0d8000", orig_page_0d8000, 0x000000},
    {0x0DA000, "orig_page_0da000", orig_page_0da000, 0x000000},
    {0x0DC000, "orig_page_0dc000", orig_page_0dc000, 0x000000},
    {0x0DE000, "orig_page_0de000", orig_page_0de000, 0x000000},
    {0x0E0000, "orig_page_0e0000", orig_page_0e0000, 0x000000},
    {0x0E2000, "orig_page_0e2000", orig_page_0e2000, 0x000000},
    {0x0E4000, "orig_page_0e4000", orig_page_0e4000, 0x000000},
    {0x0EA000, "orig_page_0ea000", orig_page_0ea000, 0x000000},
    {0x0F2000, "orig_page_0f2000", orig_page_0f2000, 0x000000},
    {0x102000, "orig_page_102000", orig_page_102000, 0x000000},
    {0x108000, "orig_page_108000", orig_page_108000, 0x000000},
    {0x110000, "orig_page_110000", orig_page_110000, 0x000000},
    {0x116000, "orig_page_116000", orig_page_116000, 0x000000},
    {0x118000, "orig_page_118000", orig_page_118000, 0x000000},
    {0x11A000, "orig_page_11a000", orig_page_11a000, 0x000000},
    {0x11C000, "orig_page_11c000", orig_page_11c000, 0x000000},
    {0x12C000, "orig_page_12c000", orig_page_12c000, 0x000000},
    {0x12E000, "orig_page_12e000", orig_page_12e000, 0x000000},
    {0x13C000, "orig_page_13c000", orig_page_13c000, 0x000000},
    {0x13E000, "orig_page_13e000", orig_page_13e000, 0x000000},
    {0x144000, "orig_page_144000", orig_page_144000, 0x000000},
    {0x146000, "orig_page_146000", orig_page_146000, 0x000000},
    {0x16A000, "orig_page_16a000", orig_page_16a000, 0x000000},
    {0x176000, "orig_page_176000", orig_page_176000, 0x000000},
    {0x19E000, "orig_page_19e000", orig_page_19e000, 0x1A0002},
    {0x1A0000, "orig_page_1a0000", orig_page_1a0000, 0x000000},
};

// The second argument is the text that the row names share; a row pasted from the extra table
// would carry extra_page_ instead. A false result stops the build.
static_assert(well_formed(orig_pages, "orig_page_"));

// `make_page_image` has to stay usable in constant expressions, as `constinit` refuses an
// initializer that must run at start-up. For the same reason it cannot branch on whether a page
// function is present, which is not known before the link.
static constinit page_image orig_image = make_page_image(orig_pages);
// The image has static storage duration, so this reference stays valid for the whole run and
// nobody has to free what it names. It needs the definition of `orig_image` above it.
page_table& orig_page_table = orig_image.entries;
