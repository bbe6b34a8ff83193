// Generated ROM sets: files of the manifest's sizes whose CRC-32 is forced
// to the manifest's value by rewriting their last four bytes, written as
// zip archives or folders in a temporary directory.
#pragma once

#include <zip.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "board/loader/rom_manifest.h"
#include "tests/common/utf8_path.h"

namespace romgen {

using Bytes = std::vector<std::uint8_t>;

// Steps the target checksum's register back over four bytes, then picks the bytes that lead there
// from the register left by the data before them. The buffer must hold at least four bytes, and
// its last four are overwritten.
inline void force_crc(Bytes& d, std::uint32_t target) {
    static std::uint32_t table[256];
    static std::uint8_t top_inverse[256];
    // Entry 1 is nonzero once the table is built; entry 0 is zero even then and could not serve as
    // the flag.
    if (!table[1]) {
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
            // The 256 entries have distinct top bytes, so a register's top byte tells which entry
            // was last mixed in.
            top_inverse[c >> 24] = std::uint8_t(i);
        }
    }
    std::size_t n = d.size() - 4;
    // zlib returns the inverted register, so the inversion is undone here and for the target.
    std::uint32_t reg = std::uint32_t(crc32(0, d.data(), uInt(n))) ^ 0xFFFFFFFFu;
    std::uint32_t x = target ^ 0xFFFFFFFFu;
    for (int k = 0; k < 4; ++k) {
        std::uint8_t i = top_inverse[x >> 24];
        x = ((x ^ table[i]) << 8) | i;
    }
    std::uint32_t patch = x ^ reg;
    // The reflected CRC takes in the low byte first, hence the little-endian order.
    for (int j = 0; j < 4; ++j) d[n + j] = std::uint8_t(patch >> (8 * j));
}

inline std::uint32_t crc_of(const Bytes& d) { return std::uint32_t(crc32(0, d.data(), uInt(d.size()))); }

// A file of the entry's size: a pseudo-random head, zeros, then the four
// bytes that give the entry's checksum.
inline Bytes make_file(const RomEntry& e, std::uint32_t seed) {
    Bytes d(e.size, 0);
    std::uint32_t s = seed * 2654435761u + 1;
    for (std::size_t i = 0; i < 8192 && i < d.size() - 4; ++i) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        d[i] = std::uint8_t(s >> 8);
    }
    force_crc(d, e.crc);
    return d;
}

struct Member {
    std::string name;
    // Not owned: the bytes must outlive the call that writes them.
    const Bytes* data;
};

inline bool write_zip(const std::string& path, const std::vector<Member>& members,
                      const std::vector<std::string>& folders = {}) {
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) return false;
    for (const std::string& f : folders) zip_dir_add(z, f.c_str(), ZIP_FL_ENC_UTF_8);
    for (const Member& m : members) {
        // The final 0 leaves the buffer with the caller; libzip reads it only in zip_close.
        zip_source_t* src = zip_source_buffer(z, m.data->data(), m.data->size(), 0);
        zip_int64_t idx = zip_file_add(z, m.name.c_str(), src, ZIP_FL_ENC_UTF_8);
        if (idx < 0) {
            // A successful add hands the source to the archive; after a failed one it must be
            // freed here.
            zip_source_free(src);
            zip_discard(z);
            return false;
        }
        zip_set_file_compression(z, zip_uint64_t(idx), ZIP_CM_DEFLATE, 1);
    }
    return zip_close(z) == 0;
}

inline bool write_file(const std::string& path, const Bytes& data) {
    std::ofstream f(utf8_path(path), std::ios::binary);
    f.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    // Closing before the test lets a failed flush show in the stream state.
    f.close();
    return bool(f);
}

inline bool write_folder(const std::string& dir, const std::vector<Member>& members) {
    std::filesystem::create_directories(utf8_path(dir));
    for (const Member& m : members)
        if (!write_file(dir + "/" + m.name, *m.data)) return false;
    return true;
}

inline Bytes read_all(const std::string& path) {
    std::ifstream f(utf8_path(path), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

}  // namespace romgen
