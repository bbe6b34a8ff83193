// The old name of board/loader/host_file.h: board/loader/romset.cpp includes it so.
#pragma once

#include "board/loader/host_file.h"
