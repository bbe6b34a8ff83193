// Private to frontend/media: the embedded font files (generated at build time).
#pragma once

#include <cstddef>

extern const unsigned char zk_font_pixel_bin[];
extern const std::size_t zk_font_pixel_bin_size;
extern const unsigned char zk_font_sans_bin[];
extern const std::size_t zk_font_sans_bin_size;
