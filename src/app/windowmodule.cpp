// The window as a module: only the window mode loads the widget, GUI and
// D-Bus libraries. The network libraries come later, with the online part.

#include "app/programparts.h"
#include "app/windowmain.h"
#include "app/windowupdatesource.h"

#include <type_traits>

extern "C" __attribute__((visibility("default"))) int
orvanta_part_main(int* argc, char** argv, const AppConfig* config, const ProgramLayout* layout) {
    setOnlinePartFolder(layout->helperFolder);
    return runMainWindow(*argc, argv, *config);
}

static_assert(std::is_same_v<decltype(&orvanta_part_main), ProgramPartEntry>);
