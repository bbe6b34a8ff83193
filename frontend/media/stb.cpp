// The one unit that compiles stb_truetype and stb_image (PNG and JPEG only).
#include "frontend/media/gfx.h"
#include "frontend/media/video.h"

#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_MAX_DIMENSIONS 16384
#include <stb_image.h>

static_assert(sizeof(lv::PackedGlyph) == sizeof(stbtt_packedchar), "PackedGlyph mirrors stbtt_packedchar");
static_assert(lv::wallpaper_max_side == STBI_MAX_DIMENSIONS, "one side limit for wallpapers");
