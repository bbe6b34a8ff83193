// PNG files put together chunk by chunk with zlib, for the picture decoder's
// tests and benchmarks: plain pictures, and crafted ones with data past their
// rows or in their ancillary chunks.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>

namespace crafted_png {

inline std::string be32(std::uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

// A chunk with its checksum.
inline std::string chunk(const std::string& type, const std::string& body) {
    const std::string tagged = type + body;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(tagged.data()), uInt(tagged.size()));
    return be32(std::uint32_t(body.size())) + tagged + be32(std::uint32_t(crc));
}

// One zlib stream of `parts` in turn, each `count` times over (a tail of
// zeros costs a file little and an inflater much), flushed after each part so
// that a part compresses alike whatever follows it. Without `finish` the
// stream stops there, with no final block and no checksum.
struct Part {
    std::string bytes;
    std::size_t count = 1;
};
inline std::string zlib_stream(std::initializer_list<Part> parts, bool finish = true) {
    z_stream z{};
    deflateInit(&z, 9);
    std::string out;
    char buf[1 << 16];
    auto pump = [&](const std::string& in, int flush) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        z.avail_in = uInt(in.size());
        do {
            z.next_out = reinterpret_cast<Bytef*>(buf);
            z.avail_out = sizeof buf;
            deflate(&z, flush);
            out.append(buf, sizeof buf - z.avail_out);
        } while (z.avail_out == 0 || z.avail_in > 0);
    };
    for (const Part& p : parts) {
        for (std::size_t i = 0; i < p.count; ++i) pump(p.bytes, Z_NO_FLUSH);
        pump("", Z_SYNC_FLUSH);
    }
    if (finish) pump("", Z_FINISH);
    deflateEnd(&z);
    return out;
}

const std::string signature("\x89PNG\r\n\x1a\n", 8);

// Signature and header of an 8-bit picture of a PNG colour type (0 grey, 2
// RGB, 6 RGBA).
inline std::string head(std::uint32_t w, std::uint32_t h, int colour_type, bool interlaced = false) {
    return signature + chunk("IHDR", be32(w) + be32(h) + std::string{8, char(colour_type), 0, 0, char(interlaced)});
}

// The filtered rows of a picture (filter 0) with `channels` bytes a pixel,
// `pixel` giving byte c of pixel (x, y); interlaced, the seven passes in turn.
template <class Pixel>
std::string rows(std::uint32_t w, std::uint32_t h, int channels, bool interlaced, Pixel pixel) {
    struct Pass {
        std::uint32_t x0, dx, y0, dy;
    };
    const Pass whole[] = {{0, 1, 0, 1}};
    const Pass adam7[] = {{0, 8, 0, 8}, {4, 8, 0, 8}, {0, 4, 4, 8}, {2, 4, 0, 4},
                          {0, 2, 2, 4}, {1, 2, 0, 2}, {0, 1, 1, 2}};
    std::string out;
    for (const Pass& p : interlaced ? std::span<const Pass>(adam7) : std::span<const Pass>(whole)) {
        if (p.x0 >= w) continue;  // a pass with no columns has no rows either
        for (std::uint32_t y = p.y0; y < h; y += p.dy) {
            out += '\0';
            for (std::uint32_t x = p.x0; x < w; x += p.dx)
                for (int c = 0; c < channels; ++c) out += char(pixel(x, y, c));
        }
    }
    return out;
}

// The IDAT chunks of `data`, `size` bytes each (the last one shorter).
inline std::string idat(const std::string& data, std::size_t size) {
    std::string out;
    for (std::size_t at = 0; at < data.size(); at += size) out += chunk("IDAT", data.substr(at, size));
    return out;
}

inline std::string iend() { return chunk("IEND", ""); }

}  // namespace crafted_png
