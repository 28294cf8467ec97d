// Run-time choices from the command line, the environment and the
// Settings.ini files, as root and as an ordinary user; the German terminal
// texts of the parser.

#include "app/config.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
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
    void serverAddressesInOrder_data();
    void serverAddressesInOrder();
    void germanHelpAndErrors_data();
    void germanHelpAndErrors();
    void relativeSysrootMadeAbsolute();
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

namespace {

void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

void TestConfig::serverAddressesInOrder_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("userFile");
    QTest::addColumn<QByteArray>("systemFile");
    QTest::addColumn<QStringList>("expected"); // base, update page, distributor page
    QTest::addColumn<int>("warnings");
    const ServerAddressTexts builtIn = builtInServerAddresses();
    const QByteArray system = "[Server]\nUpdateServerBase=http://system.example/dl/\n"
                              "UpdatePageAddress=http://system.example/\n";
    const QByteArray user = "[USB Tool]\r\nchkAuto=0\r\n[Server]\r\n"
                            "updateserverbase = http://user.example/files/ \r\n";
    QTest::newRow("nothing set: compiled in")
        << QStringList{} << QByteArray() << QByteArray()
        << QStringList{builtIn.updateServerBase, builtIn.updatePageAddress,
                       builtIn.distributorPageAddress}
        << 0;
    QTest::newRow("system-wide defaults, key by key")
        << QStringList{} << QByteArray() << system
        << QStringList{"http://system.example/dl/", "http://system.example/",
                       builtIn.distributorPageAddress}
        << 0;
    QTest::newRow("the user's file before the system's")
        << QStringList{} << user << system
        << QStringList{"http://user.example/files/", "http://system.example/",
                       builtIn.distributorPageAddress}
        << 0;
    QTest::newRow("the command line before both")
        << QStringList{"--server", "http://cli.example/x/"} << user << system
        << QStringList{"http://cli.example/x/", "http://system.example/",
                       builtIn.distributorPageAddress}
        << 0;
    QTest::newRow("commented defaults change nothing")
        << QStringList{} << QByteArray()
        << QByteArray("[Server]\n;UpdateServerBase=http://system.example/dl/\n")
        << QStringList{builtIn.updateServerBase, builtIn.updatePageAddress,
                       builtIn.distributorPageAddress}
        << 0;
    QTest::newRow("a bad value is passed over with a warning")
        << QStringList{}
        << QByteArray("[Server]\nUpdateServerBase=http://user.example/no-slash\n"
                      "DistributorPageAddress=ftp://user.example/\n")
        << system
        << QStringList{"http://system.example/dl/", "http://system.example/",
                       builtIn.distributorPageAddress}
        << 2;
}

void TestConfig::serverAddressesInOrder() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, userFile);
    QFETCH(QByteArray, systemFile);
    QFETCH(QStringList, expected);
    QFETCH(int, warnings);
    QTemporaryDir home;
    QTemporaryDir systemDir;
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_DIRS", (systemDir.path() + "/first:" + systemDir.path()).toLocal8Bit());
    const QString userPath = home.path() + "/orvanta-usb-tool/Settings.ini";
    if (!userFile.isEmpty()) {
        writeFile(userPath, userFile);
    }
    if (!systemFile.isEmpty()) {
        writeFile(systemDir.path() + "/orvanta-usb-tool/Settings.ini", systemFile);
    }

    ConfigParse parsed =
        parseConfig(QStringList{"orvanta-usb-tool"} + arguments, QStringLiteral("/opt/o/bin"));
    QCOMPARE(parsed.status, ConfigParse::Status::Run);
    QStringList shown;
    applyServerSettings(parsed.config, userPath, &shown);
    qunsetenv("XDG_CONFIG_DIRS");
    qunsetenv("XDG_CONFIG_HOME");
    const ServerAddresses& servers = parsed.config.servers;
    QCOMPARE((QStringList{servers.updateServerBase.toString(), servers.updatePageAddress.toString(),
                          servers.distributorPageAddress.toString()}),
             expected);
    QVERIFY2(shown.size() == warnings, qPrintable(shown.join(u'\n')));
}

void TestConfig::germanHelpAndErrors_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::newRow("help names the program")
        << QStringList{"/usr/bin/orvanta-usb-tool", "--help"} << int(ConfigParse::Status::ExitOk)
        << "Aufruf: orvanta-usb-tool [Optionen]\n";
    QTest::newRow("unknown option")
        << QStringList{"x", "--bogus"} << int(ConfigParse::Status::ExitError)
        << "Unbekannte Option: --bogus";
    QTest::newRow("missing value")
        << QStringList{"x", "--server"} << int(ConfigParse::Status::ExitError)
        << "Zu --server fehlt der Wert.";
    QTest::newRow("not an address")
        << QStringList{"x", "--distributor-page", "ftp://a/"} << int(ConfigParse::Status::ExitError)
        << "--distributor-page: keine http- oder https-Adresse: ftp://a/";
    QTest::newRow("server folder without /")
        << QStringList{"x", "--server", "http://a/b"} << int(ConfigParse::Status::ExitError)
        << "--server: die Ordner-Adresse muss mit / enden: http://a/b";
    QTest::newRow("two modes") << QStringList{"x", "--catalogue", "--list-drives"}
                               << int(ConfigParse::Status::ExitError)
                               << "--catalogue, --list-drives und --update schließen einander aus";
}

void TestConfig::germanHelpAndErrors() {
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, message);
    const ConfigParse parsed = parseConfig(arguments, QStringLiteral("/opt/o/bin"));
    QCOMPARE(int(parsed.status), status);
    QVERIFY2(parsed.message.startsWith(message), qPrintable(parsed.message));
    if (arguments.contains(u"--help")) {
        // Every option is explained in German.
        for (const char* english : {"Show", "Folder", "Terminal mode", "Usage"}) {
            QVERIFY2(!parsed.message.contains(QLatin1String(english)), english);
        }
        QVERIFY(parsed.message.contains(u"--server URL"));
    }
}

// Relative, the mount table's paths below it would be looked up in another
// folder whenever the current one changes.
void TestConfig::relativeSysrootMadeAbsolute() {
    const ConfigParse parsed =
        parseConfig({QStringLiteral("orvanta-usb-tool"), QStringLiteral("--sysroot"),
                     QStringLiteral("fixture/root")},
                    QStringLiteral("/opt/orvanta/bin"));
    QCOMPARE(parsed.status, ConfigParse::Status::Run);
    QCOMPARE(parsed.config.sysroot,
             QDir::current().absoluteFilePath(QStringLiteral("fixture/root")));
}

QTEST_GUILESS_MAIN(TestConfig)
#include "test_config.moc"
