#include "support/useradmin.h"

#include <QProcess>
#include <QTest>

#include <unistd.h>

Q_DECLARE_METATYPE(ProcessIdentity)
Q_DECLARE_METATYPE(std::optional<unsigned>)

class TestUserAdmin : public QObject {
    Q_OBJECT
private slots:
    void mayFormatDisks_data();
    void mayFormatDisks();
    void rootProcessIsAdmin();
    void otherIdentities_data();
    void otherIdentities();
};

void TestUserAdmin::mayFormatDisks_data() {
    QTest::addColumn<ProcessIdentity>("identity");
    QTest::addColumn<std::optional<unsigned>>("diskGroup");
    QTest::addColumn<bool>("expected");

    const std::optional<unsigned> disk = 6u;
    QTest::newRow("root") << ProcessIdentity{0, 0, {}} << disk << true;
    QTest::newRow("root without a disk group")
        << ProcessIdentity{0, 1000, {}} << std::optional<unsigned>() << true;
    QTest::newRow("plain user") << ProcessIdentity{1000, 1000, {24, 27}} << disk << false;
    QTest::newRow("disk among the groups")
        << ProcessIdentity{1000, 1000, {24, 6, 27}} << disk << true;
    QTest::newRow("disk as the effective group") << ProcessIdentity{1000, 6, {}} << disk << true;
    QTest::newRow("group root is not user root") << ProcessIdentity{1000, 0, {0}} << disk << false;
    QTest::newRow("no disk group on the system")
        << ProcessIdentity{1000, 1000, {6}} << std::optional<unsigned>() << false;
}

void TestUserAdmin::mayFormatDisks() {
    QFETCH(ProcessIdentity, identity);
    QFETCH(std::optional<unsigned>, diskGroup);
    QFETCH(bool, expected);
    QCOMPARE(::mayFormatDisks(identity, diskGroup), expected);
}

void TestUserAdmin::rootProcessIsAdmin() {
    if (geteuid() != 0) {
        QSKIP("needs to run as root");
    }
    QVERIFY(IsUserAdmin());
}

void TestUserAdmin::otherIdentities_data() {
    QTest::addColumn<QStringList>("identity");
    QTest::addColumn<QByteArray>("answer");
    // An ordinary user, whatever USERNAME says, and one in the group "disk".
    QTest::newRow("nobody") << QStringList{"--reuid=65534", "--regid=65534", "--clear-groups"}
                            << QByteArray("0");
    QTest::newRow("nobody in group disk")
        << QStringList{"--reuid=65534", "--regid=65534", "--groups=disk"} << QByteArray("1");
}

void TestUserAdmin::otherIdentities() {
    QFETCH(QStringList, identity);
    QFETCH(QByteArray, answer);
    if (geteuid() != 0) {
        QSKIP("changing the identity of a process needs root");
    }
    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("USERNAME", "Administrator");
    probe.setProcessEnvironment(environment);
    probe.start("setpriv", identity + QStringList{"--", USERADMIN_PROBE});
    QVERIFY(probe.waitForFinished(10000));
    if (probe.exitCode() != 0) {
        QSKIP(
            qPrintable("setpriv refused: " + QString::fromLocal8Bit(probe.readAllStandardError())));
    }
    QCOMPARE(probe.readAllStandardOutput().trimmed(), answer);
}

QTEST_GUILESS_MAIN(TestUserAdmin)
#include "test_useradmin.moc"
