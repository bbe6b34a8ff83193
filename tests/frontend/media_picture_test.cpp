// The picture decoder on crafted PNGs: data past the rows or in ancillary
// chunks is ignored at the cost of the plain picture inside the file.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "frontend/media/picture_decode.h"
#include "tests/common/crafted_png.h"

namespace {

using crafted_png::chunk;
using crafted_png::head;
using crafted_png::idat;
using crafted_png::iend;
using crafted_png::zlib_stream;

const lv::PictureLimits limits{16384, 16384, 1u << 25};

struct Decoded {
    lv::PictureStatus status;
    std::vector<std::uint8_t> rgba;
    int w = 0, h = 0;
    lv::PictureCost cost;
};

Decoded decode(const std::string& file) {
    Decoded d;
    d.status = lv::decode_picture(reinterpret_cast<const std::uint8_t*>(file.data()), file.size(), limits, d.rgba, d.w,
                                  d.h, &d.cost);
    return d;
}

// A zlib text chunk whose text inflates to about 8 MB, the most libpng takes.
std::string compressed_text(const char* type) {
    const std::string text = zlib_stream({{std::string(1 << 16, 'a'), 120}});
    if (std::string(type) == "zTXt") return chunk(type, std::string("Comment\0\0", 9) + text);
    return chunk(type, std::string("Comment\0\1\0\0\0", 12) + text);  // iTXt: compressed, no language
}

const std::uint32_t w = 64, h = 48;

// Noise, so that the rows take about as many bytes as they have.
std::string noise_rows(bool interlaced) {
    return crafted_png::rows(w, h, 3, interlaced, [](std::uint32_t x, std::uint32_t y, int c) {
        return (x * 2654435761u ^ y * 40503u ^ std::uint32_t(c) * 977u) >> 7;
    });
}

TEST(PictureDecode, DataPastTheRowsCostsNoMoreThanThePicture) {
    const std::string zeros(1 << 16, '\0');
    const std::string garbage(1 << 20, '\x55');
    for (const bool interlaced : {false, true}) {
        const std::string rows = noise_rows(interlaced);
        const std::string top = head(w, h, 2, interlaced);
        const Decoded plain = decode(top + idat(zlib_stream({{rows}}), 8192) + iend());
        ASSERT_EQ(plain.status, lv::PictureStatus::ok);
        const std::string text = compressed_text("zTXt") + compressed_text("iTXt") + compressed_text("zTXt");
        struct Case {
            const char* name;
            std::string file;
            std::size_t front = 0;  // bytes put before the rows: read, as skipping a chunk reads it
        } cases[] = {
            // 16 MB of zeros more in the rows' stream, in one chunk and in many.
            {"stream goes on", top + idat(zlib_stream({{rows}, {zeros, 256}}), 1u << 30) + iend()},
            {"stream goes on in small chunks", top + idat(zlib_stream({{rows}, {zeros, 256}}), 100) + iend()},
            {"stream never ends", top + idat(zlib_stream({{rows}, {zeros, 256}}, false), 8192) + iend()},
            {"bytes after the stream's end", top + idat(zlib_stream({{rows}}) + garbage, 1u << 30) + iend()},
            {"chunks after the stream's end",
             top + idat(zlib_stream({{rows}}), 8192) + idat(zlib_stream({{zeros, 64}}), 64) + iend()},
            {"compressed text before the rows", top + text + idat(zlib_stream({{rows}}), 8192) + iend(), text.size()},
            {"compressed text after the rows", top + idat(zlib_stream({{rows}}), 8192) + text + iend()},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (interlaced ? ", interlaced" : ""));
            const Decoded d = decode(c.file);
            EXPECT_EQ(d.status, lv::PictureStatus::ok);
            EXPECT_EQ(d.w, int(w));
            EXPECT_EQ(d.h, int(h));
            EXPECT_EQ(d.rgba, plain.rgba);
            // Inflating gives at most about 1032 bytes a byte read, so 2 KiB read
            // more is at most 2 MB more inflated: a few milliseconds.
            EXPECT_LE(d.cost.bytes_read, plain.cost.bytes_read + c.front + 2048) << "of " << c.file.size();
            EXPECT_LE(d.cost.bytes_allocated, plain.cost.bytes_allocated + 65536);
        }
    }
}

TEST(PictureDecode, RowsCutShortAreDamaged) {
    for (const bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced ? "interlaced" : "plain");
        const std::string rows = noise_rows(interlaced);
        const std::string top = head(w, h, 2, interlaced);
        const std::string stream = zlib_stream({{rows}});
        const std::string cases[] = {
            top + idat(zlib_stream({{rows.substr(0, rows.size() - 1)}}), 8192) + iend(),  // ends a byte early
            top + idat(stream.substr(0, stream.size() - 100), 8192) + iend(),             // stream cut short
            top + idat(stream, 8192).substr(0, 8 + stream.size() - 100),                  // file cut short
        };
        for (const std::string& file : cases) EXPECT_EQ(decode(file).status, lv::PictureStatus::damaged);
    }
}

}  // namespace
