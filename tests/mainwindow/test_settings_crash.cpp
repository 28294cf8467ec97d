// Settings.ini when the program dies while the window saves it: stopped after
// each step of the replacement, and killed at random moments of saving. The
// file is always the old options or the new ones, never missing or half.

#include "support/mainwindowfixture.h"
#include "support/replacement.h"
#include "support/testfiles.h"
#include "ui_frmMain.h"

#include <QApplication>
#include <QComboBox>
#include <QProcess>
#include <QRandomGenerator>

#include <csignal>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace {

QByteArray savedWith(int unit) {
    return "[USB Tool]\r\nchkAuto=0\r\ncmbSize=" + QByteArray::number(unit) + "\r\n";
}

// MB; the window saves GB (1) or, over and over, both in turn.
const QByteArray kOld = savedWith(0);

QStringList leftovers(const QString& folder) {
    return QDir(folder).entryList({"*.tmp"}, QDir::Files | QDir::Hidden);
}

// In the child: the real window on the folder saves with GB, stopping
// after the named step, or saves over and over with changing units.
int runChild(int argc, char** argv) {
    QApplication app(argc, argv);
    MainWindowFixture fixture;
    fixture.config.programFolder = QString::fromLocal8Bit(argv[2]) + u'/';
    fixture.config.startupDelayMs = 600000;
    frmMain& window = fixture.start();
    // The units are there once the window has started up.
    if (!QTest::qWaitFor([&] { return window.ui().cmbSize->count() >= 2; }, 30000)) {
        return 3;
    }
    const QByteArray mode = argv[3];
    if (mode == "loop") {
        std::fputs("saving\n", stdout);
        std::fflush(stdout);
        for (int unit = 1;; unit = 1 - unit) {
            window.ui().cmbSize->setCurrentIndex(unit);
            window.SaveSettings();
        }
    }
    const osfile::Step stop = mode == "written"  ? osfile::Step::Written
                              : mode == "synced" ? osfile::Step::Synced
                                                 : osfile::Step::Renamed;
    osfile::setStepHookForTesting([stop, &mode](osfile::Step step) {
        if (step == stop && mode != "none") {
            ::raise(SIGKILL);
        }
    });
    window.ui().cmbSize->setCurrentIndex(1);
    window.SaveSettings();
    return 0;
}

// A killed child cleans up nothing: what it makes in the temporary folder goes
// into one the test removes.
QProcessEnvironment childEnvironment(const QTemporaryDir& scratch) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("TMPDIR", scratch.path());
    return environment;
}

int runChildProcess(const QString& folder, const QString& mode) {
    const QTemporaryDir scratch;
    QProcess child;
    child.setProcessEnvironment(childEnvironment(scratch));
    child.start(QCoreApplication::applicationFilePath(), {"--child", folder, mode});
    child.waitForFinished(60000);
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
}

} // namespace

class TestSettingsCrash : public QObject {
    Q_OBJECT
private slots:
    void stoppedAfterEachStep_data();
    void stoppedAfterEachStep();
    void killedWhileSaving();
};

void TestSettingsCrash::stoppedAfterEachStep_data() {
    QTest::addColumn<QString>("step");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("temporary file written") << "written" << kOld;
    QTest::newRow("temporary file synced") << "synced" << kOld;
    QTest::newRow("renamed over the old file") << "renamed" << savedWith(1);
}

void TestSettingsCrash::stoppedAfterEachStep() {
    QFETCH(QString, step);
    QFETCH(QByteArray, expected);
    QTemporaryDir folder;
    const QString path = folder.filePath("Settings.ini");
    writeAll(path, kOld);

    QCOMPARE(runChildProcess(folder.path(), step), -1);
    QCOMPARE(readAllOrMissing(path), expected);

    // The next save takes the killed one's temporary file away.
    QCOMPARE(runChildProcess(folder.path(), "none"), 0);
    QCOMPARE(readAllOrMissing(path), savedWith(1));
    QCOMPARE(leftovers(folder.path()), QStringList());
}

void TestSettingsCrash::killedWhileSaving() {
    QTemporaryDir folder;
    const QString path = folder.filePath("Settings.ini");
    writeAll(path, kOld);
    const QList<QByteArray> valid{savedWith(0), savedWith(1)};
    for (int kill = 0; kill < 25; ++kill) {
        const QTemporaryDir scratch;
        QProcess child;
        child.setProcessEnvironment(childEnvironment(scratch));
        child.start(QCoreApplication::applicationFilePath(), {"--child", folder.path(), "loop"});
        QVERIFY(child.waitForReadyRead(60000));
        QThread::usleep(QRandomGenerator::global()->bounded(1000, 30000));
        child.kill();
        QVERIFY(child.waitForFinished(10000));
        const QByteArray now = readAllOrMissing(path);
        QVERIFY2(valid.contains(now), now.toPercentEncoding().constData());
    }
    QCOMPARE(runChildProcess(folder.path(), "none"), 0);
    QCOMPARE(leftovers(folder.path()), QStringList());
}

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0) {
        return runChild(argc, argv);
    }
    QApplication app(argc, argv);
    TestSettingsCrash test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_settings_crash.moc"
