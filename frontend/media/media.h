// Frontend media: drawing and fonts, themes, the game-picture output with
// its CRT chain, input mapping, the audio queue and the frame composition;
// each has its own header, and this one brings them together for the shell.
#pragma once

#include "frontend/media/audio.h"
#include "frontend/media/compose.h"
#include "frontend/media/gfx.h"
#include "frontend/media/input.h"
#include "frontend/media/theme.h"
#include "frontend/media/video.h"
