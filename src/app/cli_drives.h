#pragma once

#include "app/config.h"

// --list-drives: the removable drives as the stick panel shows them, the one
// the search takes as the stick, and the fixed drives the format wizard sees.
// Exit status 5 when there is no removable drive.
int runListDrivesMode(const AppConfig& config);
