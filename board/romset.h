// The old name of board/loader/romset.h: board/loader/romset.cpp includes it so.
#pragma once

#include "board/loader/romset.h"
