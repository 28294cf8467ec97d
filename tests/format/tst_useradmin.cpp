#include "format/useradmin.h"

#include <QTest>

#include <unistd.h>

// addColumn and QFETCH carry their values in QVariant-style storage, which needs these types
// registered.
Q_DECLARE_METATYPE(ProcessIdentity)
Q_DECLARE_METATYPE(std::optional<unsigned>)

class TestUserAdmin : public QObject {
    Q_OBJECT
private slots:
    void mayFormatDisks_data();
    void mayFormatDisks();
    void rootProcessIsAdmin();
};

void TestUserAdmin::mayFormatDisks_data() {
    QTest::addColumn<ProcessIdentity>("identity");
    QTest::addColumn<std::optional<unsigned>>("diskGroup");
    QTest::addColumn<bool>("expected");

    const std::optional<unsigned> disk = 6u;
    QTest::newRow("root") << ProcessIdentity{0, 0, {}} << disk << true;
    // The fields are user, group and further groups. User 0 suffices here although neither its
    // group nor a disk group helps.
    QTest::newRow("root without a disk group")
        << ProcessIdentity{0, 1000, {}} << std::optional<unsigned>() << true;
    QTest::newRow("plain user") << ProcessIdentity{1000, 1000, {24, 27}} << disk << false;
    QTest::newRow("disk among the groups")
        << ProcessIdentity{1000, 1000, {24, 6, 27}} << disk << true;
    QTest::newRow("disk as the effective group") << ProcessIdentity{1000, 6, {}} << disk << true;
    // Group 0 gives no rights by itself: only user 0 or membership in the disk group counts.
    QTest::newRow("group root is not user root") << ProcessIdentity{1000, 0, {0}} << disk << false;
    // Without a disk group there is nothing to compare with, so the 6 in the list has no meaning
    // and the answer is no.
    QTest::newRow("no disk group on the system")
        << ProcessIdentity{1000, 1000, {6}} << std::optional<unsigned>() << false;
}

void TestUserAdmin::mayFormatDisks() {
    QFETCH(ProcessIdentity, identity);
    QFETCH(std::optional<unsigned>, diskGroup);
    QFETCH(bool, expected);
    // The leading :: is required, since inside the class the plain name finds the test method and
    // hides the function under test.
    QCOMPARE(::mayFormatDisks(identity, diskGroup), expected);
}

void TestUserAdmin::rootProcessIsAdmin() {
    if (geteuid() != 0) {
        QSKIP("needs to run as root");
    }
    QVERIFY(IsUserAdmin());
}

QTEST_GUILESS_MAIN(TestUserAdmin)
#include "tst_useradmin.moc"
