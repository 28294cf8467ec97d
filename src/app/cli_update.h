#pragma once

#include "app/config.h"

// --update: the stick update run of "Starte Update" on the terminal.
// Exit status 0 success, 2 wrong arguments, 3 no connection or a failed
// download, 4 another program version, 5 no or several sticks, 6 not enough
// space, 7 write failure, 8 cancelled at the confirmation. Onto several sticks:
// 0 when every stick succeeded, 9 when some did and some did not, otherwise the
// code of a single run (6 when every stick lacked space, else 7).
int runUpdateMode(const AppConfig& config);
