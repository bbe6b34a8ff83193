// The program's description of the game and its two editions, as the
// frontend takes it; the program's entry and the tests that run the real
// pages start from it.
#pragma once

#include "frontend/application.h"

lv::FrontendOptions zephra_options();
