// The server's terminal modes as a module: only they load Qt Network.

#include "app/onlinemodes.h"
#include "app/programparts.h"

#include <type_traits>

extern "C" __attribute__((visibility("default"))) int orvanta_part_main(int* argc, char** argv,
                                                                        const AppConfig* config) {
    return runOnlineMode(*argc, argv, *config);
}

static_assert(std::is_same_v<decltype(&orvanta_part_main), ProgramPartEntry>);
