/*
 * Runs the update mode or, for any other mode value, the catalogue mode, inside the terminal setup
 * of runInTerminal.
 */
#include "app/onlinemodes.h"

#include "app/cli_catalogue.h"
#include "app/cli_update.h"
#include "app/terminalmode.h"

int runOnlineMode(int& argc, char** argv, const AppConfig& config) {
    return runInTerminal(argc, argv, config,
                         config.mode == AppConfig::Mode::Update ? runUpdateMode : runCatalogueMode);
}
