// The old name of board/sound/sound.h: board/cpu_guard.h and board/loader/romset.cpp include it so.
#pragma once

#include "board/sound/sound.h"
