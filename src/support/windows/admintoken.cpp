/*
 * Answers whether a token has the built-in Administrators group enabled: the group's SID is built,
 * the given or process token is duplicated into an impersonation token, and Windows is asked about
 * membership. A failing call on the way gives false.
 */
#include "support/windows/admintoken.h"

#include <windows.h>

bool tokenIsAdministrator(void* token) {
    SID_IDENTIFIER_AUTHORITY authority = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    if (!AllocateAndInitializeSid(&authority, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                  DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &administrators)) {
        return false;
    }
    // CheckTokenMembership wants an impersonation token; a primary token
    // (the process's) is duplicated into one.
    HANDLE impersonation = nullptr;
    HANDLE source = token;
    if (source == nullptr && !OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE, &source)) {
        FreeSid(administrators);
        return false;
    }
    const bool duplicated = DuplicateToken(source, SecurityIdentification, &impersonation) != 0;
    // Closes only a handle opened here; a token passed in stays the caller's.
    if (source != token) {
        CloseHandle(source);
    }
    BOOL member = FALSE;
    const bool asked =
        duplicated && CheckTokenMembership(impersonation, administrators, &member) != 0;
    if (impersonation != nullptr) {
        CloseHandle(impersonation);
    }
    FreeSid(administrators);
    return asked && member != FALSE;
}
