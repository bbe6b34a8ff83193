// The old name of board/loader/archive.h: board/loader/romset.cpp includes it so.
#pragma once

#include "board/loader/archive.h"
