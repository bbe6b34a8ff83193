// The one unit that compiles stb_truetype (the embedded fonts).
#include "frontend/media/gfx.h"

#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>

static_assert(sizeof(lv::PackedGlyph) == sizeof(stbtt_packedchar), "PackedGlyph mirrors stbtt_packedchar");
