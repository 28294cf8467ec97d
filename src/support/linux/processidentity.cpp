/*
 * True for effective root, or when effective and real IDs differ.
 */
#include "support/processidentity.h"

#include <unistd.h>

bool runsPrivileged() {
    return geteuid() == 0 || geteuid() != getuid() || getegid() != getgid();
}
