// The built program loads what a mode needs and nothing more: the drive
// listing no network or GUI library, the server modes no GUI, the window its
// widgets and, once shown, the online part with the network libraries; each
// part from beside the program, never from the environment.

#include "support/testserver.h"
#include "support/toolrun.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

// The program with the dynamic loader naming every library it maps.
void startTraced(QProcess& process, const QString& program, const QStringList& arguments,
                 const QString& programDir = QString()) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Makes glibc's loader write a line to stderr for each file it handles, mixed with the
    // program's own messages. The offscreen platform lets the window start without a display.
    environment.insert("LD_DEBUG", "files");
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    // An inherited value would point the program at the build folder. It is removed, and set again
    // only when a test passes a folder of its own.
    environment.remove("ORVANTA_PROGRAM_DIR");
    if (!programDir.isEmpty()) {
        environment.insert("ORVANTA_PROGRAM_DIR", programDir);
    }
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
}

QStringList loadedFiles(const QString& trace) {
    QStringList files;
    // Matches loader lines such as "file=/opt/x/libQt6Core.so.6 [0];", from which
    // "libQt6Core.so.6" is kept. The same file can appear several times, which does no harm as the
    // list is only searched. A path with a blank in it would not match.
    static const QRegularExpression file(QStringLiteral("file=(\\S+)\\s+\\[\\d+\\];"));
    for (auto match = file.globalMatch(trace); match.hasNext();) {
        files << QFileInfo(match.next().captured(1)).fileName();
    }
    return files;
}

// What made the dynamic loader map the file whose name starts with prefix.
QString loaderOf(const QString& trace, const QString& prefix) {
    static const QRegularExpression line(
        QStringLiteral("file=(\\S+)\\s+\\[\\d+\\];\\s+(?:needed|dynamically loaded) by (\\S+)"));
    for (auto match = line.globalMatch(trace); match.hasNext();) {
        const QRegularExpressionMatch found = match.next();
        if (found.captured(1).startsWith(prefix)) {
            return found.captured(2);
        }
    }
    return QString();
}

// Compares only the beginning, so "libQt6Core" also finds "libQt6Core.so.6" whatever the version
// at its end.
bool loads(const QStringList& files, const QString& prefix) {
    return std::any_of(files.begin(), files.end(),
                       [&](const QString& name) { return name.startsWith(prefix); });
}

QStringList serverArguments(const TestServer& server) {
    return {"--server", server.url("/orvanta/download/").toString(), "--update-page",
            server.url("/update").toString()};
}

} // namespace

class TestProgramParts : public QObject {
    Q_OBJECT
private slots:
    void terminalModesLoadOnlyTheirLibraries_data();
    void terminalModesLoadOnlyTheirLibraries();
    void windowStartsFromItsModule();
    void missingPartIsNamed();
    void missingOnlinePartIsNamedByTheWindow();
};

void TestProgramParts::terminalModesLoadOnlyTheirLibraries_data() {
    QTest::addColumn<bool>("online");
    QTest::addColumn<QStringList>("absent");
    QTest::addColumn<QStringList>("present");
    QTest::newRow("--list-drives")
        << false
        << QStringList{"libcurl",    "libQt6Network",     "libQt6Gui",        "libQt6Widgets",
                       "libQt6DBus", "orvanta-online.so", "orvanta-window.so"}
        << QStringList{"libQt6Core", "libmount"};
    QTest::newRow("--catalogue") << true
                                 << QStringList{"libQt6Gui", "libQt6Widgets", "libQt6DBus",
                                                "libQt6Network", "orvanta-window.so"}
                                 << QStringList{"libcurl", "libproxy", "orvanta-online.so"};
}

void TestProgramParts::terminalModesLoadOnlyTheirLibraries() {
    QFETCH(bool, online);
    QFETCH(QStringList, absent);
    QFETCH(QStringList, present);
    TestServer server;
    server.serve("/orvanta/download/usb-version.txt", "1.5");
    QTemporaryDir sysroot;
    const QStringList arguments = online
                                      ? QStringList{"--catalogue"} + serverArguments(server)
                                      : QStringList{"--list-drives", "--sysroot", sysroot.path()};
    QProcess process;
    QSignalSpy finished(&process, &QProcess::finished);
    startTraced(process, toolProgram(), arguments);
    QVERIFY(finished.wait(30000));
    const QStringList files = loadedFiles(QString::fromLocal8Bit(process.readAllStandardError()));
    for (const QString& library : present) {
        QVERIFY2(loads(files, library), qPrintable(library));
    }
    for (const QString& library : absent) {
        QVERIFY2(!loads(files, library), qPrintable(library));
    }
}

void TestProgramParts::windowStartsFromItsModule() {
    TestServer server;
    // A module of that name in the program folder the environment names is
    // never loaded: code comes only from beside the binary.
    QTemporaryDir programDir;
    QFile decoy(programDir.filePath("orvanta-window.so"));
    QVERIFY(decoy.open(QIODevice::WriteOnly));
    decoy.write("not a module");
    decoy.close();
    const QDir built(qEnvironmentVariable("ORVANTA_PROGRAM_DIR"));
    for (const char* name : {"autorun.inf", "orvantastick.ico"}) {
        QVERIFY(QFile::copy(built.filePath(name), programDir.filePath(name)));
    }
    QProcess process;
    QSignalSpy asked(&server, &TestServer::requestReceived);
    startTraced(process, toolProgram(), serverArguments(server), programDir.path());
    // The window's start-up check reaching the server shows the window runs.
    const bool reached = asked.wait(30000);
    process.kill();
    process.waitForFinished();
    const QString trace = QString::fromLocal8Bit(process.readAllStandardError());
    QVERIFY2(reached, qPrintable(trace.right(2000)));
    const QStringList files = loadedFiles(trace);
    QVERIFY(loads(files, "orvanta-window.so"));
    QVERIFY(loads(files, "libQt6Widgets"));
    QVERIFY(!trace.contains(programDir.filePath("orvanta-window.so")));
    // The network libraries come with the online part, which the window loads
    // itself once shown, from beside the binary too; Qt's network module is
    // not among them (the proxy settings come from libproxy).
    for (const char* library : {"libproxy", "libcurl"}) {
        QCOMPARE(loaderOf(trace, library), built.filePath("orvanta-online.so"));
    }
    QVERIFY(loads(files, "orvanta-online.so"));
    QVERIFY(!loads(files, "libQt6Network"));
}

void TestProgramParts::missingOnlinePartIsNamedByTheWindow() {
    // The window without the part that talks to the server: it opens, and its
    // start-up check names what is missing.
    QTemporaryDir folder;
    const QDir built(qEnvironmentVariable("ORVANTA_PROGRAM_DIR"));
    for (const char* name :
         {"orvanta-usb-tool", "orvanta-window.so", "autorun.inf", "orvantastick.ico"}) {
        QVERIFY(QFile::copy(built.filePath(name), folder.filePath(name)));
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.remove("ORVANTA_PROGRAM_DIR");
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setReadChannel(QProcess::StandardError);
    process.start(folder.filePath("orvanta-usb-tool"),
                  {"--startup-delay", "0", "--server", "http://127.0.0.1:9/"});
    const QString expected = "Ein Teil des Programms konnte nicht geladen werden: " +
                             folder.filePath("orvanta-online.so");
    QVERIFY(process.waitForStarted());
    QString err;
    QDeadlineTimer deadline(30000);
    while (!err.contains(expected) && !deadline.hasExpired() &&
           process.state() == QProcess::Running) {
        process.waitForReadyRead(1000);
        err += QString::fromUtf8(process.readAllStandardError());
    }
    // Still running: the window shows the message and waits for the user.
    const bool running = process.state() == QProcess::Running;
    process.kill();
    process.waitForFinished();
    QVERIFY2(err.contains(expected), qPrintable(err));
    QVERIFY(running);
}

void TestProgramParts::missingPartIsNamed() {
    // A copy of the program without its parts, beside its files as built.
    QTemporaryDir folder;
    const QDir built(qEnvironmentVariable("ORVANTA_PROGRAM_DIR"));
    for (const char* name : {"orvanta-usb-tool", "autorun.inf"}) {
        // QFile::copy also copies the permissions, so the copied program can still be executed.
        QVERIFY(QFile::copy(built.filePath(name), folder.filePath(name)));
    }
    for (const QStringList& arguments :
         {QStringList{"--catalogue", "--server", "http://127.0.0.1:9/"}, QStringList{}}) {
        QProcess process;
        process.start(folder.filePath("orvanta-usb-tool"), arguments);
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 1);
        const QString err = QString::fromUtf8(process.readAllStandardError());
        // The message must name the copy's folder. ORVANTA_PROGRAM_DIR is inherited here and still
        // points to the complete build, so this also shows that modules are not looked up there.
        QVERIFY2(
            err.startsWith("Ein Teil des Programms konnte nicht geladen werden: " + folder.path()),
            qPrintable(err));
    }
}

QTEST_MAIN(TestProgramParts)
#include "test_program_parts.moc"
