#include "support/processidentity.h"

// Windows has no set-id programs: an elevated program runs with the
// environment of the user who started it, so nothing is to be distrusted.
bool runsPrivileged() {
    return false;
}
