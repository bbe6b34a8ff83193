// The old name of board/video/video.h: board/video/video.cpp and board/loader/romset.cpp include it so.
#pragma once

#include "board/video/video.h"
