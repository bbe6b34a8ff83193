// Private to frontend/media: PNG and JPEG files from anywhere on the disk
// decoded to RGBA with libpng and libjpeg-turbo, within given limits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lv {

enum class PictureStatus { ok, not_picture, too_large, damaged };

struct PictureLimits {
    int max_width = 0;
    int max_height = 0;
    std::uint64_t max_pixels = 0;
};

// What one decode took: the bytes the decoder read of the file, and the bytes
// libpng allocated (0 for a JPEG). A crafted file's figures stay near those of
// the plain picture inside it.
struct PictureCost {
    std::size_t bytes_read = 0;
    std::size_t bytes_allocated = 0;
};

// On ok, `rgba` holds width x height pixels of 4 bytes (R, G, B, A), rows top
// first. A picture whose header cannot be read is not_picture; one over the
// limits is refused before its pixels are allocated.
PictureStatus decode_picture(const std::uint8_t* data, std::size_t size, const PictureLimits& limits,
                             std::vector<std::uint8_t>& rgba, int& width, int& height, PictureCost* cost = nullptr);

}  // namespace lv
