/*
 * Calls the window or the online mode directly; the layout is ignored because nothing has to be
 * loaded from a folder.
 */
#include "app/onlinemodes.h"
#include "app/programparts.h"
#include "app/windowmain.h"

int startProgramPart(ProgramPart part, int& argc, char** argv, const AppConfig& config,
                     const ProgramLayout&) {
    return part == ProgramPart::Window ? runMainWindow(argc, argv, config)
                                       : runOnlineMode(argc, argv, config);
}
