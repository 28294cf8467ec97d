#pragma once

#include <QString>

// From now on, for every thread of this process, the calls that list mounts by
// ID (listmount, statmount) fail as on kernels before them (Debian 12's 6.1),
// so that what the program does there runs here too. For a test's own child
// process or a benchmark: it cannot be undone. Empty on success, else why not.
QString refuseMountListingById();
