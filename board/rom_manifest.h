// The old name of board/loader/rom_manifest.h: board/loader/romset.cpp includes it so.
#pragma once

#include "board/loader/rom_manifest.h"
