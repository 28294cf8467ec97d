// The window as a module: only the window mode loads the widget, GUI and
// D-Bus libraries.

#include "app/programparts.h"
#include "app/windowmain.h"

#include <type_traits>

extern "C" __attribute__((visibility("default"))) int orvanta_part_main(int* argc, char** argv,
                                                                        const AppConfig* config) {
    return runMainWindow(*argc, argv, *config);
}

static_assert(std::is_same_v<decltype(&orvanta_part_main), ProgramPartEntry>);
