// The frontend shell's public header: everything of namespace lv that other
// parts of the frontend use from the shell.
#pragma once

#include "frontend/autotest.h"
#include "frontend/files.h"
#include "frontend/dialogs.h"
#include "frontend/gadgets.h"
#include "frontend/save_states.h"
#include "frontend/settings.h"
#include "frontend/application.h"
