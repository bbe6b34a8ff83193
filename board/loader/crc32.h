// CRC-32 of the zip polynomial: the check of ROM-set members and of machine
// snapshots (defined beside the zip reader, which has the library for it).
#pragma once

#include <cstddef>
#include <cstdint>

// Initial value 0.
std::uint32_t crc32_of(const std::uint8_t* data, std::size_t size);
