// Zip archives for the ROM-set loader, behind one interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct archive;  // an open zip archive

struct archive_member {
    const char* name;    // as stored; valid while the archive is open
    std::uint64_t size;  // uncompressed size declared by the archive
    std::uint32_t crc;   // CRC-32 declared by the archive
    bool is_folder;
};

// Takes ownership of `file` (closed on failure too); none when the file
// is not a zip archive the reader accepts.
archive* archive_open(std::FILE* file);
void archive_close(archive* a);
int archive_member_count(archive* a);
bool archive_member_info(archive* a, int index, archive_member* out);
// Extracts exactly `size` bytes of member `index` into `out`; false when
// the member's data is shorter, longer or corrupt.
bool archive_extract(archive* a, int index, std::uint8_t* out, std::uint64_t size);
