/*
 * Checks the verdict of tokenIsAdministrator on three tokens: the process's own, asked for with
 * null, one in which the Administrators group only denies access, and an invalid handle.
 * restrictedToken builds the second from the process token; its caller owns the handle and closes
 * it.
 */
#include "support/windows/admintoken.h"

#include <QTest>

#include <windows.h>

namespace {

// A token whose Administrators membership only denies access, as a
// non-elevated administrator's token has it under UAC.
HANDLE restrictedToken() {
    HANDLE process = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY | TOKEN_ASSIGN_PRIMARY,
                          &process)) {
        return nullptr;
    }
    SID_IDENTIFIER_AUTHORITY authority = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    AllocateAndInitializeSid(&authority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0,
                             0, 0, 0, 0, 0, &administrators);
    // The attributes stay 0 because CreateRestrictedToken itself turns each SID in this list into
    // a deny-only one.
    SID_AND_ATTRIBUTES denyOnly{administrators, 0};
    // Stays null when the call below fails, which the test reports before it judges the token.
    HANDLE restricted = nullptr;
    CreateRestrictedToken(process, 0, 1, &denyOnly, 0, nullptr, 0, nullptr, &restricted);
    FreeSid(administrators);
    CloseHandle(process);
    return restricted;
}

} // namespace

class TestWinAdmin : public QObject {
    Q_OBJECT
private slots:
    void processTokenOfAnElevatedProcess() {
        // Wine runs every program elevated.
        QVERIFY(tokenIsAdministrator(nullptr));
    }
    void deniedMembershipIsNoAdministrator() {
        HANDLE token = restrictedToken();
        QVERIFY2(token != nullptr, "CreateRestrictedToken failed");
        QVERIFY(!tokenIsAdministrator(token));
        CloseHandle(token);
    }
    void invalidTokenIsNoAdministrator() { QVERIFY(!tokenIsAdministrator(INVALID_HANDLE_VALUE)); }
};

QTEST_GUILESS_MAIN(TestWinAdmin)
#include "test_win_admin.moc"
