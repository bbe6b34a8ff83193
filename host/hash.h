// FNV-1a, the one hash behind the machine digests, the ROM fingerprint and
// the frontend's cache keys, 32 or 64 bits wide.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace zkhost {

constexpr std::uint32_t FNV32_BASIS = 0x811C9DC5u, FNV32_PRIME = 16777619u;
constexpr std::uint64_t FNV64_BASIS = 0xCBF29CE484222325ull, FNV64_PRIME = 0x100000001B3ull;

// One step: a unit (a byte, or a whole word where a digest takes words) into
// the hash `h`, whose type sets the width.
template <class H>
constexpr H fnv1a(H h, std::type_identity_t<H> unit) {
    static_assert(std::is_same_v<H, std::uint32_t> || std::is_same_v<H, std::uint64_t>);
    if constexpr (std::is_same_v<H, std::uint32_t>)
        return (h ^ unit) * FNV32_PRIME;
    else
        return (h ^ unit) * FNV64_PRIME;
}

// A run of bytes, one step each.
template <class H>
H fnv1a_bytes(H h, const void* data, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < n; ++i) h = fnv1a(h, p[i]);
    return h;
}

}  // namespace zkhost
