// A machine snapshot as a byte vector, and the checksum of changed bytes
// put right. Where fields sit is the board's business: tests change fields
// in the live machine and save it.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "board/board.h"

namespace snapshot_bytes {

using Bytes = std::vector<std::uint8_t>;

inline void put32(Bytes& v, std::size_t at, std::uint32_t x) {
    for (int i = 0; i < 4; ++i) v[at + i] = static_cast<std::uint8_t>(x >> (8 * i));
}
inline void reseal(Bytes& v) {
    put32(v, v.size() - 4, static_cast<std::uint32_t>(crc32(0, v.data(), static_cast<uInt>(v.size() - 4))));
}

inline Bytes snapshot() {
    std::uint8_t* p = nullptr;
    std::size_t n = board_snapshot(&p);
    Bytes b(p, p + n);
    std::free(p);
    return b;
}

}  // namespace snapshot_bytes
