#pragma once

#include "app/config.h"

// The terminal modes that talk to the update server: --catalogue and --update.
int runOnlineMode(int& argc, char** argv, const AppConfig& config);
