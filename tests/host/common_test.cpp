// The host layer's parts that are the same on every system: sizes said as
// people read them, and the hash giving FNV-1a's published values.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

#include "host/files.h"
#include "host/hash.h"

namespace {

TEST(HostSizeText, SaysSizesAsPeopleReadThem) {
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0 bytes"},           {1, "1 byte"},          {64, "64 bytes"},       {1023, "1023 bytes"},
        {1024, "1.0 KB"},         {12 * 1024, "12 KB"},   {1048575, "1.0 MB"},    {16u << 20, "16 MB"},
        {320ull << 20, "320 MB"}, {3ull << 30, "3.0 GB"}, {1ull << 40, "1.0 TB"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(zkhost::size_text(bytes), text) << bytes;
}

// Published FNV-1a values, bytewise, and a word taken as one unit.
TEST(HostHash, GivesFnv1aValues) {
    struct Case {
        const char* text;
        std::uint32_t h32;
        std::uint64_t h64;
    };
    const Case cases[] = {
        {"", 0x811C9DC5u, 0xCBF29CE484222325ull},
        {"a", 0xE40C292Cu, 0xAF63DC4C8601EC8Cull},
        {"foobar", 0xBF9CF968u, 0x85944171F73967E8ull},
    };
    for (const Case& c : cases) {
        const std::size_t n = std::char_traits<char>::length(c.text);
        EXPECT_EQ(zkhost::fnv1a_bytes(zkhost::FNV32_BASIS, c.text, n), c.h32) << c.text;
        EXPECT_EQ(zkhost::fnv1a_bytes(zkhost::FNV64_BASIS, c.text, n), c.h64) << c.text;
    }
    static_assert(zkhost::fnv1a(zkhost::FNV32_BASIS, 0x61u) == 0xE40C292Cu);
    static_assert(zkhost::fnv1a(zkhost::FNV32_BASIS, 0x12345678u) == (0x811C9DC5u ^ 0x12345678u) * 16777619u);
    static_assert(zkhost::fnv1a(zkhost::FNV64_BASIS, 0xFFFFFFFFu) ==
                  (0xCBF29CE484222325ull ^ 0xFFFFFFFFull) * 0x100000001B3ull);
}

}  // namespace
