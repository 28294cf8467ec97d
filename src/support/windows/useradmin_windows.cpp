/*
 * Passes the administrator question on to tokenIsAdministrator and holds the German advice on
 * getting those rights.
 */
#include "support/useradmin.h"
#include "support/windows/admintoken.h"

bool IsUserAdmin() {
    return tokenIsAdministrator(nullptr);
}

const char* howToGetAdminRights() {
    return "Melden Sie sich bei Windows als Administrator an, oder verständigen Sie Ihren "
           "Systemadministrator!";
}
