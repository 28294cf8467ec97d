/*
 * Ignores SIGPIPE for the whole process, so a write to a closed pipe fails with EPIPE instead of
 * ending the program.
 */
#include "support/outputpipe.h"

#include <csignal>

void reportBrokenPipesAsErrors() {
    std::signal(SIGPIPE, SIG_IGN);
}
