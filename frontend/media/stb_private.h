// Private to frontend/media: the stb declarations the media units use.
#pragma once

#include <stb_truetype.h>

#define STBI_NO_STDIO
#include <stb_image.h>
