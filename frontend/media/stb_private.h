// Private to frontend/media: the stb declarations the media units use.
#pragma once

#include <stb_truetype.h>
