// How the built program ends when it is ended from outside: a signal in the
// middle of a download, a kill, another run beside it, the window at logout;
// and arguments it cannot read without changing them.

#include "support/mountsandbox.h"
#include "support/testfiles.h"
#include "support/toolrun.h"
#include "support/updateserver.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray kOldFirmware = "alte Firmware";

// Model 4 with the channel list of Deutschland; the firmware arrives slowly
// unless asked otherwise, so that a run is caught in the middle of it.
QByteArray catalogue() {
    QStringList fields(15, QString());
    fields[0] = "Aurora HD";
    fields[2] = "fw4.bin";
    fields[7] = "de4.sdx";
    return catalogueWithModelFour(fields);
}

struct Fixture : UpdateServer {
    Fixture() : UpdateServer(catalogue(), binaryBody(600 * 1024, 1), binaryBody(9000, 2)) {
        serveFirmware(true);
    }
    void serveFirmware(bool slowly) {
        TestResponse response;
        response.body = firmware;
        if (slowly) {
            response.trickleBytes = 4096;
            response.trickleIntervalMs = 20;
        }
        server.script("/orvanta/download/fw4.bin.txt", response);
    }
    QStringList arguments(const QString& stick, const QString& programFolder = programDir()) const {
        return {"--update",
                "--stick",
                stick,
                "--server",
                server.url("/orvanta/download/").toString(),
                "--distributor-page",
                "http://www.kelvora.example/",
                "--program-folder",
                programFolder,
                "--model",
                "Orvanta Aurora HD",
                "--settings",
                "Deutschland",
                "--yes"};
    }
};

// The hidden files written beside a target until they replace it.
QStringList besideFiles(const QString& folder) {
    QStringList found;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (name.contains(".part-") || name.endsWith(".tmp")) {
            found << name;
        }
    }
    return found;
}

bool waitForPartFile(const QString& folder) {
    for (int waited = 0; waited < 20000; waited += 10) {
        if (!besideFiles(folder).isEmpty()) {
            return true;
        }
        QTest::qWait(10);
    }
    return false;
}

} // namespace

class TestCliEndings : public QObject {
    Q_OBJECT
private slots:
    void signalEndsDownloadCleanly_data();
    void signalEndsDownloadCleanly();
    void leftoversOfKilledRunRemoved();
    void stickSwappedDuringDownload();
    void programFolderFileRefused_data();
    void programFolderFileRefused();
    void undecodableArgumentRefused();
    void windowSavesOptionsWhenTerminated();
};

void TestCliEndings::signalEndsDownloadCleanly_data() {
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("SIGINT") << int(SIGINT) << 130;
    QTest::newRow("SIGTERM") << int(SIGTERM) << 143;
    QTest::newRow("SIGHUP") << int(SIGHUP) << 129;
}

// Ctrl-C, a termination and a hang-up end the run as "Abbrechen" does.
void TestCliEndings::signalEndsDownloadCleanly() {
    QFETCH(int, signal);
    QFETCH(int, exitCode);
    Fixture fixture;
    QTemporaryDir stick;
    writeAll(stick.filePath("fw4.bin"), kOldFirmware);
    QProcess run;
    run.start(toolProgram(), fixture.arguments(stick.path()));

    QVERIFY2(waitForPartFile(stick.path()), qPrintable(run.readAllStandardError()));
    QCOMPARE(::kill(pid_t(run.processId()), signal), 0);
    QVERIFY(waitForEnd(run));

    QCOMPARE(run.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.exitCode(), exitCode);
    QCOMPARE(besideFiles(stick.path()), QStringList());
    QCOMPARE(readAll(stick.filePath("fw4.bin")), kOldFirmware);
    QVERIFY(!QFile::exists(stick.filePath("de4.sdx")));
}

// A killed run cannot clean up; the next run onto the folder does, and leaves
// alone what a live run holds and what is not the tool's.
void TestCliEndings::leftoversOfKilledRunRemoved() {
    Fixture fixture;
    QTemporaryDir stick;
    writeAll(stick.filePath("fw4.bin"), kOldFirmware);
    QProcess killed;
    killed.start(toolProgram(), fixture.arguments(stick.path()));
    QVERIFY(waitForPartFile(stick.path()));
    killed.kill();
    QVERIFY(waitForEnd(killed));
    const QStringList left = besideFiles(stick.path());
    QCOMPARE(left.size(), 1);

    // A save killed between writing and renaming; a run writing now; the user's own.
    writeAll(stick.filePath(".USB.ini.1k2m3n.tmp"), "[Open]");
    const QString held = stick.filePath(".de4.sdx.part-Held01");
    writeAll(held, "in Arbeit");
    const int heldFd = ::open(QFile::encodeName(held).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(heldFd >= 0);
    QCOMPARE(::flock(heldFd, LOCK_EX | LOCK_NB), 0);
    writeAll(stick.filePath(".notes.part"), "eigene");

    fixture.serveFirmware(false);
    QProcess next;
    next.start(toolProgram(), fixture.arguments(stick.path()));
    QVERIFY(waitForEnd(next));
    ::close(heldFd);

    QCOMPARE(next.exitCode(), 0);
    QCOMPARE(readAll(stick.filePath("fw4.bin")), fixture.firmware);
    QCOMPARE(besideFiles(stick.path()), QStringList{".de4.sdx.part-Held01"});
    QCOMPARE(readAll(held), QByteArray("in Arbeit"));
    QCOMPARE(readAll(stick.filePath(".notes.part")), QByteArray("eigene"));
}

// Another volume mounted over the stick's folder while the firmware arrives:
// nothing reaches it, and the part file goes from the stick it was made on.
void TestCliEndings::stickSwappedDuringDownload() {
    if (const QString why = mountsandbox::unavailableReason(); !why.isEmpty()) {
        QSKIP(qPrintable(why));
    }
    Fixture fixture;
    QTemporaryDir base;
    const QString folder = base.filePath("stick");
    QVERIFY(QDir().mkpath(folder));
    const mountsandbox::Tmpfs first(folder, "size=16m");
    QVERIFY2(first.isMounted(), qPrintable(first.error()));
    writeAll(folder + "/fw4.bin", kOldFirmware);
    QProcess run;
    run.start(toolProgram(), fixture.arguments(folder));
    QVERIFY(waitForPartFile(folder));

    auto second = std::make_unique<mountsandbox::Tmpfs>(folder, "size=16m");
    QVERIFY2(second->isMounted(), qPrintable(second->error()));
    QVERIFY(waitForEnd(run));
    const QString err = QString::fromUtf8(run.readAllStandardError());
    QCOMPARE(run.exitCode(), 7);
    QVERIFY2(err.contains("Der USB-Stick wurde entfernt!"), qPrintable(err));
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());

    second.reset();
    QCOMPARE(besideFiles(folder), QStringList());
    QCOMPARE(readAll(folder + "/fw4.bin"), kOldFirmware);
}

void TestCliEndings::programFolderFileRefused_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("link to /dev/zero") << "zero";
}

// What stands in the program folder in place of autorun.inf neither blocks the
// run nor is read without end; the run stops before it writes anything.
void TestCliEndings::programFolderFileRefused() {
    QFETCH(QString, kind);
    Fixture fixture;
    fixture.serveFirmware(false);
    QTemporaryDir folder;
    QVERIFY(QFile::copy(programDir() + "/orvantastick.ico", folder.filePath("orvantastick.ico")));
    const QByteArray autorun = QFile::encodeName(folder.filePath("autorun.inf"));
    if (kind == u"fifo") {
        QCOMPARE(::mkfifo(autorun.constData(), 0644), 0);
    } else {
        QCOMPARE(::symlink("/dev/zero", autorun.constData()), 0);
    }
    QTemporaryDir stick;
    writeAll(stick.filePath("fw4.bin"), kOldFirmware);
    QProcess run;
    run.start(toolProgram(), fixture.arguments(stick.path(), folder.path()));
    QVERIFY(waitForEnd(run));

    const QString err = QString::fromUtf8(run.readAllStandardError());
    QCOMPARE(run.exitCode(), 7);
    QVERIFY2(err.contains("Die Datei autorun.inf im Programmordner ist keine gewöhnliche Datei."),
             qPrintable(err));
    QCOMPARE(QDir(stick.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"fw4.bin"});
    QCOMPARE(readAll(stick.filePath("fw4.bin")), kOldFirmware);
    for (const RecordedRequest& request : fixture.server.requests()) {
        QVERIFY(!request.path.contains("fw4.bin"));
    }
}

// A --stick name that is no UTF-8 would be read as another name, perhaps of an
// existing folder: it is refused before anything happens.
void TestCliEndings::undecodableArgumentRefused() {
    Fixture fixture;
    QTemporaryDir parent;
    const QByteArray raw = QFile::encodeName(parent.path()) + "/stick\xff";
    QCOMPARE(::mkdir(raw.constData(), 0755), 0);
    // QTemporaryDir cannot name it, so it would stay behind.
    struct RemovedAtEnd {
        QByteArray path;
        ~RemovedAtEnd() { ::rmdir(path.constData()); }
    } removedAtEnd{raw};
    // Where the lossy reading of the name leads.
    QVERIFY(QDir(parent.path()).mkdir(QString("stick") + QChar(0xFFFD)));
    QStringList arguments = fixture.arguments(QString());
    arguments.removeAt(arguments.indexOf("--stick") + 1);
    arguments.removeAll("--stick");
    QProcess run;
    // The shell hands the bytes over as they are.
    run.start("/bin/sh", QStringList{"-c",
                                     "p=$1; d=$(printf '%s/stick\\377' \"$2\"); shift 2; "
                                     "exec \"$p\" --stick \"$d\" \"$@\"",
                                     "sh", toolProgram(), parent.path()} +
                             arguments);
    QVERIFY(waitForEnd(run));

    QCOMPARE(run.exitCode(), 2);
    const QString err = QString::fromUtf8(run.readAllStandardError());
    QVERIFY2(err.contains("nicht lesbar"), qPrintable(err));
    QVERIFY(fixture.server.requests().isEmpty());
    const QDir lossy(parent.filePath(QString("stick") + QChar(0xFFFD)));
    QVERIFY(lossy.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

// Logging out ends the window with SIGTERM: it saves its options first.
void TestCliEndings::windowSavesOptionsWhenTerminated() {
    Fixture fixture;
    QTemporaryDir folder;
    const QDir built(programDir());
    for (const QString& name : built.entryList(QDir::Files)) {
        if (name.endsWith(".inf") || name.endsWith(".ico") || name.endsWith(".bmp")) {
            QVERIFY(QFile::copy(built.filePath(name), folder.filePath(name)));
        }
    }
    QTemporaryDir sysroot;
    QProcess window;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    window.setProcessEnvironment(environment);
    QSignalSpy asked(&fixture.server, &TestServer::requestReceived);
    window.start(toolProgram(), {"--server", fixture.server.url("/orvanta/download/").toString(),
                                 "--program-folder", folder.path(), "--sysroot", sysroot.path(),
                                 "--startup-delay", "0"});
    // The start-up check reaching the server shows the window is up.
    QVERIFY2(asked.wait(30000), qPrintable(window.readAllStandardError()));
    QVERIFY(!QFile::exists(folder.filePath("Settings.ini")));
    QCOMPARE(::kill(pid_t(window.processId()), SIGTERM), 0);
    QVERIFY(waitForEnd(window));

    QCOMPARE(window.exitStatus(), QProcess::NormalExit);
    QCOMPARE(window.exitCode(), 143);
    const QByteArray saved = readAll(folder.filePath("Settings.ini"));
    QVERIFY2(saved.startsWith("[USB Tool]\r\nchkAuto="), saved.constData());
    QVERIFY(saved.contains("\r\ncmbSize="));
    QCOMPARE(besideFiles(folder.path()), QStringList());
}

int main(int argc, char** argv) {
    // Before Qt starts any thread: a mount namespace can only be entered alone.
    const QString mountProblem = mountsandbox::enter();
    QCoreApplication app(argc, argv);
    if (!mountProblem.isEmpty()) {
        qInfo("mount tests will be skipped: %s", qPrintable(mountProblem));
    }
    TestCliEndings test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_cli_endings.moc"
