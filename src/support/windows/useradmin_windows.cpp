/*
 * Answers for the running process by passing a null token on.
 */
#include "format/useradmin.h"
#include "support/windows/admintoken.h"

bool IsUserAdmin() {
    return tokenIsAdministrator(nullptr);
}
