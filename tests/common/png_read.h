// The program's PNGs read back by a decoder apart from the program's own
// (stb_image), so a test checks what any viewer would see.
#pragma once

#define STBI_NO_STDIO
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

#include <string>
#include <vector>

namespace png_read {

struct Picture {
    int w = 0, h = 0;
    int channels = 0;               // in the file
    std::vector<unsigned char> px;  // `want` channels a pixel, or the file's when want is 0
};

// False when the bytes do not decode.
inline bool decode(const std::string& bytes, Picture& out, int want = 0) {
    unsigned char* px = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(bytes.data()),
                                              static_cast<int>(bytes.size()), &out.w, &out.h, &out.channels, want);
    if (!px) return false;
    out.px.assign(px, px + std::size_t(out.w) * std::size_t(out.h) * std::size_t(want ? want : out.channels));
    stbi_image_free(px);
    return true;
}

}  // namespace png_read
