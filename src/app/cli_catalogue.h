#pragma once

#include "app/config.h"

// --catalogue: the start-up check as the window makes it, printed.
// Exit status 0 loaded, 3 no connection or a failed download, 4 other version.
int runCatalogueMode(const AppConfig& config);
