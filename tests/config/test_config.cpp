// Run-time choices from the command line and the environment, as root and
// as an ordinary user.

#include "app/config.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include <unistd.h>

namespace {

// Set only for the child process, to tell it that it is the ordinary-user half of the test and
// must not skip.
constexpr const char* kAsUser = "ORVANTA_TEST_AS_USER";
// Used as a number for both user and group, so no account of that name has to be looked up.
constexpr uid_t kNobody = 65534;

} // namespace

class TestConfig : public QObject {
    Q_OBJECT
private slots:
    void environmentUnderPrivilege_data();
    void environmentUnderPrivilege();
};

void TestConfig::environmentUnderPrivilege_data() {
    QTest::addColumn<bool>("asRoot");
    QTest::addColumn<bool>("onCommandLine");
    QTest::addColumn<bool>("fromEnvironment"); // expected: the environment's folders
    QTest::newRow("root: environment ignored") << true << false << false;
    QTest::newRow("root: command line kept") << true << true << false;
    QTest::newRow("ordinary user: environment honoured") << false << false << true;
    QTest::newRow("ordinary user: command line wins") << false << true << false;
}

void TestConfig::environmentUnderPrivilege() {
    QFETCH(bool, asRoot);
    QFETCH(bool, onCommandLine);
    QFETCH(bool, fromEnvironment);

    // Started by an ordinary user, every row is skipped, as the root half could not be run. The
    // child is an ordinary user too, but carries the marker and goes on.
    if (geteuid() != 0 && qEnvironmentVariableIsEmpty(kAsUser)) {
        QSKIP("needs root, to compare root with an ordinary user");
    }
    if (!asRoot && geteuid() == 0) {
        // The same row again as an ordinary user.
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kAsUser), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        // Qt Test's report and any error message of setpriv end up in one text, which is searched
        // and quoted below.
        child.setProcessChannelMode(QProcess::MergedChannels);
        // The test starts its own executable with "function:row" as argument, so the child runs
        // just the current row. The supplementary groups are cleared as well, since they would
        // otherwise still be those of root.
        child.start(QStringLiteral("setpriv"),
                    {QStringLiteral("--reuid=%1").arg(kNobody),
                     QStringLiteral("--regid=%1").arg(kNobody), QStringLiteral("--clear-groups"),
                     QCoreApplication::applicationFilePath(),
                     QStringLiteral("environmentUnderPrivilege:") +
                         QString::fromUtf8(QTest::currentDataTag())});
        QVERIFY(child.waitForFinished(60000));
        const QString out = QString::fromLocal8Bit(child.readAll());
        // Qt Test prints this at its start. If it is absent, the test program never ran under the
        // other user, which says nothing about parseConfig(), so the row is skipped.
        if (!out.contains(u"Start testing")) {
            QSKIP(qPrintable(QStringLiteral("cannot run as uid 65534: ") + out.trimmed()));
        }
        // Qt Test's exit code is zero when no check failed; otherwise the child's whole report
        // becomes the failure message.
        QVERIFY2(child.exitCode() == 0, qPrintable(out));
        // The child has done the checks; going on would repeat them as root with the wrong
        // expectation.
        return;
    }

    qputenv("ORVANTA_PROGRAM_DIR", "/tmp/from-environment");
    qputenv("ORVANTA_SYSROOT", "/tmp/sysroot-from-environment");
    QStringList arguments{QStringLiteral("orvanta-usb-tool")};
    if (onCommandLine) {
        arguments << QStringLiteral("--program-folder") << QStringLiteral("/tmp/from-options")
                  << QStringLiteral("--sysroot") << QStringLiteral("/tmp/sysroot-from-options");
    }
    const ConfigParse parsed = parseConfig(arguments, QStringLiteral("/opt/orvanta/bin"));
    // Both are removed before the first comparison, because a failing QCOMPARE leaves the function
    // at once and would hand them on to the next row.
    qunsetenv("ORVANTA_PROGRAM_DIR");
    qunsetenv("ORVANTA_SYSROOT");
    QCOMPARE(parsed.status, ConfigParse::Status::Run);
    const AppConfig& config = parsed.config;
    if (onCommandLine) {
        // The program folder gains a closing slash in parseConfig(), the sysroot does not.
        QCOMPARE(config.programFolder, QStringLiteral("/tmp/from-options/"));
        QCOMPARE(config.sysroot, QStringLiteral("/tmp/sysroot-from-options"));
    } else if (fromEnvironment) {
        QCOMPARE(config.programFolder, QStringLiteral("/tmp/from-environment/"));
        QCOMPARE(config.sysroot, QStringLiteral("/tmp/sysroot-from-environment"));
    } else {
        // Neither source counts here, so the folder passed as second argument to parseConfig() is
        // used, and "/" as sysroot.
        QCOMPARE(config.programFolder, QStringLiteral("/opt/orvanta/bin/"));
        QCOMPARE(config.sysroot, QStringLiteral("/"));
    }
}

QTEST_GUILESS_MAIN(TestConfig)
#include "test_config.moc"
