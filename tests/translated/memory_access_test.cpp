// The translated code's memory routines: which accesses main RAM and the
// program ROM serve directly and which reach the bus, with what address,
// run through each stand-in unit's private copies.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/translated/recording_bus.h"
#include "tests/translated/unit_copies.h"

// Sends one table of reads and writes through the memory routines of two units and compares the
// value returned, the whole of RAM and ROM, and the calls the bus recorder logged. `run_cases`
// resets the recorder before each row, so a log holds the calls of that row alone. A separate test
// points `main_store_sum` at a local variable to compare the hashes of different store sequences.
// The last test checks that the two units do not share routines.
extern std::uint8_t main_ram[0x20000];
extern std::uint8_t program_rom[0x200000];
// Null means that stores are not counted. It has to be null again before the variable it points to
// goes out of scope.
extern std::uint64_t* main_store_sum;

namespace {

// The one place that serves an access. For `ram` and `rom` the bus must see nothing at all.
enum class path { ram, rom, bus };

// One access and its expected outcome. For the bus `where` is the address cut to 24 bits, so
// 0xAB43FFFD arrives as 0x43FFFD; for RAM it is the index within the 128 KB, so 0x00420123 gives
// 0x00123.
struct access_case {
    const char* what;
    char kind;  // 'r' or 'w'
    int size;
    std::uint32_t address;
    std::uint32_t value;  // written value; unused for reads
    path to;
    std::uint32_t where;  // RAM index, ROM index, or the address the bus gets
};

// clang-format off
const access_case cases[] = {
    // The RAM window: bits 18-23 equal 0x10, bits 24-31 ignored, 128 KB seen twice.
    {"byte mirror above 24 bits",   'r', 1, 0x01400123, 0, path::ram, 0x00123},
    {"byte first copy",             'r', 1, 0x00400123, 0, path::ram, 0x00123},
    {"byte second copy",            'r', 1, 0x00420123, 0, path::ram, 0x00123},
    {"byte upper byte set",         'r', 1, 0xFF400010, 0, path::ram, 0x00010},
    {"word upper byte set",         'r', 2, 0xFF400010, 0, path::ram, 0x00010},
    {"long second copy",            'r', 4, 0x00420010, 0, path::ram, 0x00010},
    {"word before the last",        'r', 2, 0x0041FFFE, 0, path::ram, 0x1FFFE},
    {"word at index 0x1FFFF",       'r', 2, 0x0041FFFF, 0, path::bus, 0x41FFFF},
    {"word at the window's end",    'r', 2, 0x0043FFFF, 0, path::bus, 0x43FFFF},
    {"long at index 0x1FFFC",       'r', 4, 0x0041FFFC, 0, path::ram, 0x1FFFC},
    {"long at index 0x1FFFD",       'r', 4, 0x0041FFFD, 0, path::bus, 0x41FFFD},
    {"long at index 0x1FFFE",       'r', 4, 0x0041FFFE, 0, path::bus, 0x41FFFE},
    {"long at index 0x1FFFF",       'r', 4, 0x0041FFFF, 0, path::bus, 0x41FFFF},
    {"long at the window's end",    'r', 4, 0xAB43FFFD, 0, path::bus, 0x43FFFD},
    {"odd word in RAM",             'r', 2, 0x00400001, 0, path::ram, 0x00001},
    {"odd long in RAM",             'r', 4, 0x00400003, 0, path::ram, 0x00003},
    // ROM bounds per size: every byte below 0x200000.
    {"last ROM byte",               'r', 1, 0x001FFFFF, 0, path::rom, 0x1FFFFF},
    {"last ROM word",               'r', 2, 0x001FFFFE, 0, path::rom, 0x1FFFFE},
    {"word past the ROM",           'r', 2, 0x001FFFFF, 0, path::bus, 0x1FFFFF},
    {"last ROM long",               'r', 4, 0x001FFFFC, 0, path::rom, 0x1FFFFC},
    {"long past the ROM by 1",      'r', 4, 0x001FFFFD, 0, path::bus, 0x1FFFFD},
    {"long past the ROM by 2",      'r', 4, 0x001FFFFE, 0, path::bus, 0x1FFFFE},
    {"long past the ROM by 3",      'r', 4, 0x001FFFFF, 0, path::bus, 0x1FFFFF},
    {"byte at 0x200000",            'r', 1, 0x00200000, 0, path::bus, 0x200000},
    {"byte at 0xFF200000",          'r', 1, 0xFF200000, 0, path::bus, 0x200000},
    {"ROM byte, upper byte set",    'r', 1, 0x01000010, 0, path::rom, 0x000010},
    {"ROM word, upper byte set",    'r', 2, 0x80000010, 0, path::rom, 0x000010},
    {"odd ROM word",                'r', 2, 0x00000FFF, 0, path::rom, 0x000FFF},
    {"odd ROM long",                'r', 4, 0x00012345, 0, path::rom, 0x012345},
    {"word at 0xFFFFFF",            'r', 2, 0x00FFFFFF, 0, path::bus, 0xFFFFFF},
    {"byte of sprite RAM",          'r', 1, 0x00600000, 0, path::bus, 0x600000},
    // Writes: RAM directly, everything else, ROM included, to the bus as given.
    {"byte to ROM",                 'w', 1, 0x00001234, 0x000000AB, path::bus, 0x001234},
    {"word to ROM",                 'w', 2, 0x00001000, 0x0000BEEF, path::bus, 0x001000},
    {"long to ROM, one access",     'w', 4, 0x00001000, 0x12345678, path::bus, 0x001000},
    {"byte keeps the low 8 bits",   'w', 1, 0x00400000, 0x00001234, path::ram, 0x00000},
    {"byte upper byte set",         'w', 1, 0x05400010, 0x000000C3, path::ram, 0x00010},
    {"odd word in RAM",             'w', 2, 0x00400001, 0x12345678, path::ram, 0x00001},
    {"word at index 0x1FFFF",       'w', 2, 0x0041FFFF, 0x00001234, path::bus, 0x41FFFF},
    {"word at the window's end",    'w', 2, 0x0043FFFF, 0x00001234, path::bus, 0x43FFFF},
    {"long at index 0x1FFFC",       'w', 4, 0x0043FFFC, 0xDEADBEEF, path::ram, 0x1FFFC},
    {"long at index 0x1FFFD",       'w', 4, 0x0041FFFD, 0xDEADBEEF, path::bus, 0x41FFFD},
    {"long at index 0x1FFFE",       'w', 4, 0x0041FFFE, 0xDEADBEEF, path::bus, 0x41FFFE},
    {"long at index 0x1FFFF",       'w', 4, 0x0041FFFF, 0xDEADBEEF, path::bus, 0x41FFFF},
    {"long second copy",            'w', 4, 0x00420008, 0x01020304, path::ram, 0x00008},
    {"long to sprite RAM",          'w', 4, 0x01600000, 0x0BADF00D, path::bus, 0x600000},
    {"byte at 0xFF200000",          'w', 1, 0xFF200000, 0x00000077, path::bus, 0x200000},
};
// clang-format on

std::uint32_t big_endian(const std::uint8_t* p, int size) {
    // Puts the first byte at the top, whatever the host's byte order: 0x12 followed by 0x34 gives
    // 0x1234.
    std::uint32_t v = 0;
    for (int i = 0; i < size; ++i) v = v << 8 | p[i];
    return v;
}

// Sizes are in bytes; whatever is not 1 or 2 is read as a long.
std::uint32_t read(const routine_set& r, int size, std::uint32_t a) {
    return size == 1 ? r.read8(a) : size == 2 ? r.read16(a) : r.read32(a);
}

// The value is passed on whole, so cutting it to the access size is left to the routine under
// test.
void write(const routine_set& r, int size, std::uint32_t a, std::uint32_t v) {
    if (size == 1)
        r.write8(a, v);
    else if (size == 2)
        r.write16(a, v);
    else
        r.write32(a, v);
}

void run_cases(const routine_set& r) {
    recbus::reset();
    // Taken once, after the first reset, and compared after each row, so the later resets have to
    // leave the same ROM bytes in place.
    std::vector<std::uint8_t> rom_before(program_rom, program_rom + sizeof program_rom);
    for (const access_case& c : cases) {
        SCOPED_TRACE(c.what);
        recbus::reset();
        // Copied anew for each row, after the reset, so the expectation starts from what RAM holds
        // just before the access.
        std::vector<std::uint8_t> ram_want(main_ram, main_ram + sizeof main_ram);
        if (c.kind == 'r') {
            std::uint32_t got = read(r, c.size, c.address);
            if (c.to == path::bus) {
                // What the bus answers has to come back unchanged.
                EXPECT_EQ(got, recbus::answer(c.size));
                // Exactly one call, so a long that was split into two words would fail. The value
                // field is 0 for reads.
                EXPECT_EQ(recbus::log, (std::vector<recbus::call>{{'r', c.size, c.where, 0}}));
            } else {
                const std::uint8_t* from = c.to == path::ram ? main_ram : program_rom;
                EXPECT_EQ(got, big_endian(from + c.where, c.size));
                EXPECT_TRUE(recbus::log.empty());
            }
        } else {
            write(r, c.size, c.address, c.value);
            if (c.to == path::bus) {
                // The write reaches the bus as a single call too, with the value given in the
                // table.
                EXPECT_EQ(recbus::log, (std::vector<recbus::call>{{'w', c.size, c.where, c.value}}));
            } else {
                // The highest byte goes first: for 0xDEADBEEF at 0x1FFFC the shifts are 24, 16, 8
                // and 0, which puts 0xDE at 0x1FFFC and 0xEF at 0x1FFFF. A byte write of 0x1234
                // leaves 0x34.
                for (int i = 0; i < c.size; ++i) ram_want[c.where + i] = std::uint8_t(c.value >> 8 * (c.size - 1 - i));
                EXPECT_TRUE(recbus::log.empty());
            }
            // Comparing all of RAM also catches bytes written next to the target. For a bus write
            // the copy is unaltered, so RAM must not have changed.
            EXPECT_EQ(std::memcmp(main_ram, ram_want.data(), sizeof main_ram), 0);
        }
        EXPECT_EQ(std::memcmp(program_rom, rom_before.data(), sizeof program_rom), 0) << "the ROM changed";
    }
}

// Both units run the same table, so their copies have to behave alike at every edge.
TEST(MemoryRoutines, EdgeCasesInUnitA) { run_cases(unit_a_routines()); }

TEST(MemoryRoutines, EdgeCasesInUnitB) { run_cases(unit_b_routines()); }

// The running hash of the stores, which the translation check compares: a
// long counts as its two words in the order a long to -(An) writes them, in
// RAM and on the bus alike, and a store of another value, size or address,
// or the words in the other order, counts otherwise; with no hash set
// nothing is counted.
TEST(MemoryRoutines, TheStoresSumCountsALongAsItsTwoWords) {
    const routine_set r = unit_a_routines();
    // Each call starts from a zero sum, which makes the results comparable. The pointer is cleared
    // before returning because `sum` is a local.
    const auto sum_of = [&](auto&& stores) {
        std::uint64_t sum = 0;
        main_store_sum = &sum;
        stores();
        main_store_sum = nullptr;
        return sum;
    };
    // The first address lies in the RAM window; the second is past the ROM and outside that
    // window, so its stores go to the bus.
    for (const std::uint32_t a : {0x400100u, 0x300000u}) {
        SCOPED_TRACE(a);
        const std::uint64_t whole = sum_of([&] { r.write32(a, 0x12345678); });
        EXPECT_NE(whole, 0u);
        // The low word at the higher address comes first, as a predecrementing long store writes
        // it.
        EXPECT_EQ(sum_of([&] {
                      r.write16(a + 2, 0x5678);
                      r.write16(a, 0x1234);
                  }),
                  whole);
        // The same two words in ascending order have to give another sum, so the hash depends on
        // order.
        EXPECT_NE(sum_of([&] {
                      r.write16(a, 0x1234);
                      r.write16(a + 2, 0x5678);
                  }),
                  whole);
        EXPECT_NE(sum_of([&] { r.write32(a, 0x12345679); }), whole);
        EXPECT_NE(sum_of([&] { r.write32(a + 2, 0x12345678); }), whole);
        // Address and value are the same on both sides; the size alone has to make the difference.
        EXPECT_NE(sum_of([&] { r.write8(a, 0x34); }), sum_of([&] { r.write16(a, 0x34); }));
    }
    // There is nothing to compare here: the store just has to go through while the pointer is
    // null.
    r.write16(0x400100, 1);  // no sum set
}

TEST(MemoryRoutines, EachUnitHasItsOwnCopies) {
    routine_set a = unit_a_routines(), b = unit_b_routines();
    // Compares the routines themselves, not their results: two units that shared one would pass
    // the table above but fail here.
    EXPECT_NE(a.read8, b.read8);
    EXPECT_NE(a.read16, b.read16);
    EXPECT_NE(a.read32, b.read32);
    EXPECT_NE(a.write8, b.write8);
    EXPECT_NE(a.write16, b.write16);
    EXPECT_NE(a.write32, b.write32);
}

}  // namespace
