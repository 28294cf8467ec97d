// Prints 1 when the running process may format disks, else 0: the test runs
// it under other identities.
#include "support/useradmin.h"

#include <cstdio>

int main() {
    std::puts(IsUserAdmin() ? "1" : "0");
    return 0;
}
