// The server's terminal modes as a module: only they load Qt Network. The
// window takes its update check and run from here too, once it is painted.

#include "app/onlinemodes.h"
#include "app/programparts.h"
#include "update/windowupdates.h"

#include <type_traits>

extern "C" __attribute__((visibility("default"))) int
orvanta_part_main(int* argc, char** argv, const AppConfig* config, const ProgramLayout*) {
    return runOnlineMode(*argc, argv, *config);
}

extern "C" __attribute__((visibility("default"))) WindowUpdates*
orvanta_window_updates(const WindowSurroundings* surroundings) {
    setMsgBoxHandler(surroundings->messages);
    setShellOpener(surroundings->opener);
    return &builtInWindowUpdates();
}

static_assert(std::is_same_v<decltype(&orvanta_part_main), ProgramPartEntry>);
static_assert(std::is_same_v<decltype(&orvanta_window_updates), WindowUpdatesEntry>);
