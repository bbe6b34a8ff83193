// Compressed blobs (zlib) and PNG export (stb_image_write over zlib): the
// only frontend code that reaches either library.
#include <zlib.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "frontend/files.h"

namespace {
// stb_image_write frees what this returns with free().
unsigned char* zlib_for_stb(unsigned char* data, int len, int* out_len, int quality) {
    uLongf cap = compressBound(static_cast<uLong>(len));
    auto* out = static_cast<unsigned char*>(std::malloc(cap));
    if (!out) return nullptr;
    if (compress2(out, &cap, data, static_cast<uLong>(len), quality) != Z_OK || cap > INT_MAX) {
        std::free(out);
        return nullptr;
    }
    *out_len = static_cast<int>(cap);
    return out;
}
}  // namespace

#define STBIW_ZLIB_COMPRESS zlib_for_stb
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace lv {

std::vector<std::uint8_t> png_rgb(const std::uint32_t* pixels, int width, int height, int pitch) {
    if (!pixels || width <= 0 || height <= 0 || pitch < width) return {};
    if (static_cast<long long>(width) * height * 3 > INT_MAX) return {};
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
    unsigned char* o = rgb.data();
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* row = pixels + static_cast<std::size_t>(y) * pitch;
        for (int x = 0; x < width; ++x) {
            std::uint32_t p = row[x];
            *o++ = static_cast<unsigned char>(p >> 16);
            *o++ = static_cast<unsigned char>(p >> 8);
            *o++ = static_cast<unsigned char>(p);
        }
    }
    stbi_write_png_compression_level = 6;
    int len = 0;
    unsigned char* png = stbi_write_png_to_mem(rgb.data(), width * 3, width, height, 3, &len);
    if (!png) return {};
    std::vector<std::uint8_t> out(png, png + len);
    STBIW_FREE(png);
    return out;
}

bool write_png_rgb(const std::string& path, const std::uint32_t* pixels, int width, int height, int pitch) {
    const std::vector<std::uint8_t> png = png_rgb(pixels, width, height, pitch);
    return !png.empty() && write_file_atomic(path, png.data(), png.size());
}

std::vector<std::uint8_t> compress_blob(const std::vector<std::uint8_t>& data, int level) {
    std::vector<std::uint8_t> work;
    // Copied out at its length: the worst case is the whole input's size, and
    // a kept blob must not hold on to that.
    const std::size_t n = compress_blob_into(data, level, work);
    return std::vector<std::uint8_t>(work.begin(), work.begin() + static_cast<std::ptrdiff_t>(n));
}

std::size_t compress_blob_into(const std::vector<std::uint8_t>& data, int level, std::vector<std::uint8_t>& work) {
    // A longer blob could be written but never read back.
    if (data.size() > blob_max) return 0;
    uLongf cap = compressBound(static_cast<uLong>(data.size()));
    work.resize(4 + cap);
    std::uint32_t n = static_cast<std::uint32_t>(data.size());
    for (int i = 0; i < 4; ++i) work[i] = static_cast<std::uint8_t>(n >> (8 * i));
    if (compress2(work.data() + 4, &cap, data.data(), static_cast<uLong>(data.size()), level) != Z_OK) return 0;
    return 4 + cap;
}

bool decompress_blob(const std::uint8_t* blob, std::size_t size, std::vector<std::uint8_t>& out, std::size_t max_size) {
    if (!blob || size < 4) return false;
    std::uint32_t n = blob[0] | blob[1] << 8 | blob[2] << 16 | static_cast<std::uint32_t>(blob[3]) << 24;
    if (n > blob_max || n > max_size) return false;
    out.resize(n);
    uLongf got = n;
    // zlib needs a writable byte even for an empty result.
    std::uint8_t spare = 0;
    int r = uncompress(n ? out.data() : &spare, &got, blob + 4, static_cast<uLong>(size - 4));
    return r == Z_OK && got == n;
}

}  // namespace lv
