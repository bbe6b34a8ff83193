// The frontend's face for the program entry and the tests: the application
// and the foundations it is built on. No file inside frontend/ includes it.
#pragma once

#include "frontend/autotest.h"
#include "frontend/files.h"
#include "frontend/dialogs.h"
#include "frontend/gadgets.h"
#include "frontend/save_states.h"
#include "frontend/settings.h"
#include "frontend/application.h"
