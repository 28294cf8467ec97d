// Settings.ini of the real main window: beside a writable portable program,
// otherwise in the user's configuration folder, and read back from there.
// The read-only case needs an ordinary user: ctest runs this test a second
// time through setpriv when it runs as root.

#include "support/mainwindowfixture.h"
#include "support/testfiles.h"
#include "ui_frmMain.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// What the code in between writes to standard error.
class StderrCapture {
public:
    // Keeps a duplicate of the original standard error, then points descriptor 2 at a file. The
    // flush sends text buffered earlier to the old target. The extra descriptor can be closed
    // because descriptor 2 keeps the file open.
    StderrCapture() : m_saved(dup(STDERR_FILENO)) {
        std::fflush(stderr);
        const QByteArray path = m_file.filePath("stderr").toLocal8Bit();
        const int fd = open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, STDERR_FILENO);
        close(fd);
    }
    ~StderrCapture() { restore(); }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;
    // Ends the capture before reading, so that buffered text has reached the file. Whatever is
    // written after the first call is no longer caught.
    QByteArray text() {
        restore();
        return readAll(m_file.filePath("stderr"));
    }

private:
    void restore() {
        // -1 marks the capture as ended, which makes the destructor's call after text() do
        // nothing. The flush has to precede dup2, or the last buffered text would land in the
        // restored stream.
        if (m_saved >= 0) {
            std::fflush(stderr);
            dup2(m_saved, STDERR_FILENO);
            close(m_saved);
            m_saved = -1;
        }
    }
    QTemporaryDir m_file;
    int m_saved;
};

const QByteArray kGbSaved = "[USB Tool]\r\nchkAuto=0\r\ncmbSize=1\r\n";

} // namespace

class TestSettingsLocation : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test function and each data row, so every row starts with an empty
    // configuration folder; assigning the new one deletes the last.
    void init();
    void writablePortableFolderKeepsThem();
    void userFolderWhenNotPortableOrNotWritable_data();
    void userFolderWhenNotPortableOrNotWritable();
    void failedSaveIsReported();

private:
    std::unique_ptr<QTemporaryDir> m_config;
    QString m_userFile;
};

void TestSettingsLocation::init() {
    m_config = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CONFIG_HOME", m_config->path().toLocal8Bit());
    m_userFile = m_config->path() + "/orvanta-usb-tool/Settings.ini";
}

void TestSettingsLocation::writablePortableFolderKeepsThem() {
    MainWindowFixture fixture;
    fixture.config.startupDelayMs = 600000;
    // The window rewrites its own options; the user's server addresses stay.
    {
        // Written before start(), and in a block of its own so that the file is closed and
        // complete when the window reads it. Closing the window must turn cmbSize=0 into 1, drop
        // [Other] and keep [Server].
        QFile file(fixture.programFile("Settings.ini"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Other]\r\nx=1\r\n[Server]\r\nUpdateServerBase=http://a.example/dl/\r\n"
                   "[USB Tool]\r\ncmbSize=0\r\n");
    }
    frmMain& window = fixture.start();
    window.ui().cmbSize->setCurrentIndex(1);
    QVERIFY(window.close());
    QCOMPARE(readAll(fixture.programFile("Settings.ini")),
             kGbSaved + "[Server]\r\nUpdateServerBase=http://a.example/dl/\r\n");
    QVERIFY(!QFile::exists(m_userFile));
}

void TestSettingsLocation::userFolderWhenNotPortableOrNotWritable_data() {
    QTest::addColumn<bool>("portable");
    QTest::newRow("installed program") << false;
    QTest::newRow("read-only portable folder") << true;
}

void TestSettingsLocation::userFolderWhenNotPortableOrNotWritable() {
    QFETCH(bool, portable);
    if (portable && geteuid() == 0) {
        QSKIP("root may write anywhere; this case runs as an ordinary user through setpriv");
    }
    MainWindowFixture fixture;
    fixture.config.startupDelayMs = 600000;
    fixture.config.portable = portable;
    const QString folder = fixture.programDir.path();
    // Takes away write permission in both rows. Root ignores these bits, hence the skip above; the
    // "installed program" row needs no skip because portable is false there.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    {
        frmMain& window = fixture.start();
        QCOMPARE(window.settingsPath(), m_userFile);
        window.ui().cmbSize->setCurrentIndex(1);
        QVERIFY(window.close());
    }
    QCOMPARE(readAll(m_userFile), kGbSaved);
    QVERIFY(!QFile::exists(fixture.programFile("Settings.ini")));

    // The next start reads them back from there.
    fixture.window.reset();
    frmMain& again = fixture.start();
    QCOMPARE(again.ui().cmbSize->currentIndex(), 1);
    QVERIFY(again.close());
    // Write permission is needed again to delete the folder's contents when the fixture goes away.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestSettingsLocation::failedSaveIsReported() {
    // The configuration folder is a file, so nothing can be saved below it.
    QFile blocker(m_config->path() + "/orvanta-usb-tool");
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    MainWindowFixture fixture;
    fixture.config.startupDelayMs = 600000;
    fixture.config.portable = false;
    frmMain& window = fixture.start();
    // Starts after the window is up, so only output from closing is caught. If a check fails, the
    // destructor still restores standard error.
    StderrCapture err;
    QVERIFY(window.close());
    const QByteArray text = err.text();
    QVERIFY2(text.contains("Einstellungen nicht gespeichert") &&
                 text.contains(m_userFile.toLocal8Bit()),
             text.constData());
    // The failure is reported on standard error only, not through the messages the fixture
    // records.
    QVERIFY(fixture.messages.calls.isEmpty());
}

QTEST_MAIN(TestSettingsLocation)
#include "test_settings_location.moc"
