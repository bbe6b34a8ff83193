// The old name of board/loader/rom_data.h: board/loader/romset.cpp includes it so.
#pragma once

#include "board/loader/rom_data.h"
