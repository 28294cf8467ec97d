/*
 * Runs real downloads against a local test server and checks what they leave on disk: the target's
 * bytes, its time stamp and mode, and any stray part file beside it. Most tests script a reply on
 * the shared server, let download() run one job to its end, then compare the outcome with the
 * folder as contents() and entries() see it. Tests that must act in the middle of a transfer drive
 * StreamingDownload themselves, and two use PartFile directly. The server lives for the whole run
 * while the folder is new for each test row, so a reply has to be registered before its download
 * starts. main() enters the mount sandbox first, because the read-only and full-disk tests mount
 * small file systems of their own.
 */
#include "downloadfixtures.h"
#include "support/mountsandbox.h"
#include "support/testserver.h"
#include "update/download/contentdigest.h"
#include "update/download/partfile.h"
#include "update/download/streamingdownload.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using net::DownType;
using net::StreamingDownload;
using Result = net::StreamingDownload::Result;

namespace {

// A stamp far from the present, in whole seconds: a target that still shows it has not been
// rewritten, not even with the same bytes.
const QDateTime kOldTime(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC);

// The defaults describe a job that never reported: Cancelled, no error, no finished signal. The
// values are copied here because the job itself dies when download() returns.
struct DownloadOutcome {
    Result result = Result::Cancelled;
    QString error;
    QStringList texts;
    int finishedCount = 0;
};

// Runs one job to its end by spinning the event loop inside the spy. A stallMs of 0 leaves the
// job's own stall timeout in place.
DownloadOutcome download(const QUrl& url, const QString& target, DownType type = DownType::Firmware,
                         int stallMs = 0) {
    StreamingDownload job(url, type, target);
    if (stallMs > 0) {
        job.setStallTimeoutMs(stallMs);
    }
    DownloadOutcome outcome;
    QObject::connect(&job, &StreamingDownload::status,
                     [&](const QString& text, const QString&) { outcome.texts << text; });
    QSignalSpy finished(&job, &StreamingDownload::finished);
    job.start();
    // wait() counts only signals that arrive after it is called, so finished has to come from the
    // event loop and not from inside start(). On a timeout the early return avoids reading at(0)
    // of an empty spy, and the default Cancelled makes the caller's comparison fail.
    if (!finished.wait(20000)) {
        qWarning("download of %s did not finish", qPrintable(url.toString()));
        return outcome;
    }
    outcome.result = finished.at(0).at(0).value<Result>();
    outcome.error = job.errorText();
    outcome.finishedCount = int(finished.count());
    return outcome;
}

// Everything in the folder, hidden part files included.
QStringList entries(const QString& folder) {
    // Sorted by name so that the list can be compared as a whole. A folder that does not exist
    // also gives an empty list.
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Replaces whatever the file held and gives it kOldTime. Comparing the written count with the size
// turns a short write into a failure of the test's setup.
bool writeOld(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // Flushed first: bytes written after the time stamp would renew it.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush() &&
           file.setFileTime(kOldTime, QFileDevice::FileModificationTime);
}

// The marker keeps a file that cannot be opened apart from an empty one, which the rows with an
// empty body rely on.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

// Qt Test runs the private slots in the order they are declared and feeds each test from the slot
// of the same name ending in _data.
class TestStreamingDownload : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void writesTarget_data();
    void writesTarget();
    void failedFetchLeavesTarget_data();
    void failedFetchLeavesTarget();
    void readOnlyFolderFails();
    void fullDiskFails();
    void vanishedFolderFails();
    void cancelRemovesPartFile();
    void destroyingRunningDownloadRemovesPartFile();
    void namedPartFileIsRemoved();
    void partFileMustReadBackAsReceived_data();
    void partFileMustReadBackAsReceived();
    void permissionsOfWrittenFile();
    void statusIsForwarded();

private:
    TestServer m_server;
    // A pointer, so that init() can swap the folder between rows. It is null until then, so
    // folder() and target() may be used only after init().
    std::unique_ptr<QTemporaryDir> m_dir;
    QString folder() const { return m_dir->path(); }
    QString target() const { return m_dir->filePath(QStringLiteral("firmware.bin")); }
};

// If this check fails, Qt Test runs none of the tests, which saves each download from waiting for
// a server that is not there.
void TestStreamingDownload::initTestCase() {
    QVERIFY(m_server.isListening());
}

// Runs before every data row, not just once per test. Replacing the old folder deletes it, so
// entries() never shows leftovers of an earlier row.
void TestStreamingDownload::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestStreamingDownload::writesTarget_data() {
    QTest::addColumn<bool>("hasExisting");
    QTest::addColumn<QByteArray>("existing");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<Result>("result");

    // Larger than the read buffer, so that it arrives in several pieces.
    const QByteArray body = allByteValues(600 * 1024 + 13);
    QByteArray lastDiffers = body;
    // The complement differs from any byte value, so this copy is sure to differ, and only at its
    // end.
    lastDiffers[lastDiffers.size() - 1] = char(~lastDiffers.back());
    QByteArray firstDiffers = body;
    firstDiffers[0] = 'X';

    QTest::newRow("new file") << false << QByteArray() << body << Result::Written;
    QTest::newRow("identical file") << true << body << body << Result::Unchanged;
    // The first 614412 of 614413 bytes match, so a comparison that stops early would report
    // Unchanged.
    QTest::newRow("same length, last byte differs")
        << true << lastDiffers << body << Result::Written;
    QTest::newRow("same length, first byte differs")
        << true << firstDiffers << body << Result::Written;
    // The whole body matches the start of the old file; only the 4 extra bytes tell them apart.
    // The next row is the reverse: the old file ends after 300000 matching bytes.
    QTest::newRow("existing file is longer")
        << true << body + QByteArray("tail") << body << Result::Written;
    QTest::newRow("existing file is a prefix")
        << true << body.left(300000) << body << Result::Written;
    QTest::newRow("empty body over a file") << true << body << QByteArray() << Result::Written;
    // An empty file already equals an empty body and is left alone. With no file at all, the same
    // body must still create one, hence Written in the next row.
    QTest::newRow("empty body, empty file")
        << true << QByteArray() << QByteArray() << Result::Unchanged;
    QTest::newRow("empty body, no file")
        << false << QByteArray() << QByteArray() << Result::Written;
}

void TestStreamingDownload::writesTarget() {
    QFETCH(bool, hasExisting);
    QFETCH(QByteArray, existing);
    QFETCH(QByteArray, body);
    QFETCH(Result, result);
    if (hasExisting) {
        QVERIFY(writeOld(target(), existing));
    }
    m_server.serve("/file.txt", body);

    const DownloadOutcome outcome = download(m_server.url("/file.txt"), target());
    QCOMPARE(outcome.result, result);
    QVERIFY2(outcome.error.isEmpty(), qPrintable(outcome.error));
    QCOMPARE(contents(target()), body);
    QCOMPARE(entries(folder()), QStringList{"firmware.bin"});
    // Equal bytes alone would not show whether the file was written again; the old time stamp
    // does.
    if (result == Result::Unchanged) {
        QCOMPARE(QFileInfo(target()).lastModified().toUTC(), kOldTime);
    }
}

void TestStreamingDownload::failedFetchLeavesTarget_data() {
    QTest::addColumn<bool>("hasExisting");
    QTest::addColumn<TestResponse>("response");
    const QByteArray body = allByteValues(400 * 1024);
    TestResponse cut;
    cut.body = body;
    cut.cutAfter = 300 * 1024;
    TestResponse serverError;
    serverError.status = 500;
    serverError.body = "<html>Fehler</html>";
    TestResponse notFound;
    notFound.status = 404;
    // Carries a complete, plausible body, so the status code alone has to make the fetch fail.
    notFound.body = body;
    TestResponse stalled;
    stalled.body = body;
    stalled.stallAfter = 100 * 1024;
    // Each of the four failures runs with and without an old file: with one, it must survive
    // untouched; without one, nothing may appear.
    for (const bool hasExisting : {true, false}) {
        const char* prefix = hasExisting ? "over a file" : "no file";
        QTest::addRow("%s, body cut short", prefix) << hasExisting << cut;
        QTest::addRow("%s, 500", prefix) << hasExisting << serverError;
        QTest::addRow("%s, 404", prefix) << hasExisting << notFound;
        QTest::addRow("%s, stall", prefix) << hasExisting << stalled;
    }
}

void TestStreamingDownload::failedFetchLeavesTarget() {
    QFETCH(bool, hasExisting);
    QFETCH(TestResponse, response);
    const QByteArray old = "old firmware";
    if (hasExisting) {
        QVERIFY(writeOld(target(), old));
    }
    m_server.script("/bad.txt", response);

    // The short timeout of 300 ms ends the stalled row well within the 20 seconds download()
    // waits.
    const DownloadOutcome outcome =
        download(m_server.url("/bad.txt"), target(), DownType::Firmware, 300);
    QCOMPARE(outcome.result, Result::FetchFailed);
    QVERIFY(!outcome.error.isEmpty());
    if (hasExisting) {
        QCOMPARE(contents(target()), old);
        QCOMPARE(QFileInfo(target()).lastModified().toUTC(), kOldTime);
        QCOMPARE(entries(folder()), QStringList{"firmware.bin"});
    } else {
        QCOMPARE(entries(folder()), QStringList{});
    }
}

void TestStreamingDownload::readOnlyFolderFails() {
    const QString stick = m_dir->filePath(QStringLiteral("stick"));
    QVERIFY(QDir().mkpath(stick));
    // Declared outside the branches so that the mount lasts through the download and the checks.
    std::unique_ptr<mountsandbox::Tmpfs> mount;
    if (mountsandbox::unavailableReason().isEmpty()) {
        mount = std::make_unique<mountsandbox::Tmpfs>(stick, QStringLiteral("size=1m"));
        QVERIFY2(mount->isMounted(), qPrintable(mount->error()));
        QVERIFY(mount->remountReadOnly());
    } else if (::geteuid() != 0) {
        // Without the write bit no file can be created in the folder. Root is not bound by it, so
        // this branch serves other users only.
        QVERIFY(QFile::setPermissions(stick, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    } else {
        QSKIP(qPrintable("root ignores permissions and mounting is not possible: " +
                         mountsandbox::unavailableReason()));
    }
    m_server.serve("/file.txt", allByteValues(10000));

    const DownloadOutcome outcome =
        download(m_server.url("/file.txt"), stick + QStringLiteral("/firmware.bin"));
    QCOMPARE(outcome.result, Result::WriteFailed);
    QVERIFY(!outcome.error.isEmpty());
    QCOMPARE(entries(stick), QStringList{});
    // Gives the owner the write bit back after the permission branch. On the read-only mount the
    // call fails, and its result is ignored.
    QFile::setPermissions(stick,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void TestStreamingDownload::fullDiskFails() {
    if (!mountsandbox::unavailableReason().isEmpty()) {
        QSKIP(qPrintable("needs a small tmpfs: " + mountsandbox::unavailableReason()));
    }
    const QString stick = m_dir->filePath(QStringLiteral("stick"));
    QVERIFY(QDir().mkpath(stick));
    // The body of 512 KiB is eight times this size, so writing has to fail partway. The old file
    // lies on the same mount and must keep its contents, which rules out overwriting it in place.
    mountsandbox::Tmpfs mount(stick, QStringLiteral("size=64k"));
    QVERIFY2(mount.isMounted(), qPrintable(mount.error()));
    const QString file = stick + QStringLiteral("/firmware.bin");
    QVERIFY(writeOld(file, "old firmware"));
    m_server.serve("/big.txt", allByteValues(512 * 1024));

    const DownloadOutcome outcome = download(m_server.url("/big.txt"), file);
    QCOMPARE(outcome.result, Result::WriteFailed);
    QCOMPARE(contents(file), QByteArray("old firmware"));
    QCOMPARE(entries(stick), QStringList{"firmware.bin"});
}

void TestStreamingDownload::vanishedFolderFails() {
    const QString stick = m_dir->filePath(QStringLiteral("stick"));
    QVERIFY(QDir().mkpath(stick));
    TestResponse slow;
    slow.body = allByteValues(64 * 1024);
    m_server.script("/file.txt", slow);

    StreamingDownload job(m_server.url("/file.txt"), DownType::Firmware,
                          stick + QStringLiteral("/firmware.bin"));
    bool removed = false;
    // Pulls the folder away once the transfer is under way. The flag stops further attempts after
    // a success; a failed removal is tried again at the next progress signal.
    connect(&job, &StreamingDownload::progress, this, [&] {
        if (!removed) {
            removed = QDir(stick).removeRecursively();
        }
    });
    QSignalSpy finished(&job, &StreamingDownload::finished);
    job.start();
    QVERIFY(finished.wait(20000));
    // Without this check a write failure from some other cause would pass as the vanished folder.
    QVERIFY(removed);
    QCOMPARE(finished.at(0).at(0).value<Result>(), Result::WriteFailed);
    QVERIFY(!QFileInfo::exists(stick));
}

void TestStreamingDownload::cancelRemovesPartFile() {
    QVERIFY(writeOld(target(), "old firmware"));
    TestResponse stalled;
    stalled.body = allByteValues(256 * 1024);
    // Only 64 of the 256 KiB arrive, so the job cannot complete before it is cancelled.
    stalled.stallAfter = 64 * 1024;
    m_server.script("/stalled.txt", stalled);

    StreamingDownload job(m_server.url("/stalled.txt"), DownType::Firmware, target());
    QSignalSpy progress(&job, &StreamingDownload::progress);
    QSignalSpy finished(&job, &StreamingDownload::finished);
    job.start();
    QVERIFY(progress.wait(20000));
    job.cancel();
    // No event loop runs between cancel() and these checks, so the signal and the removal of the
    // part file must both be done when cancel() returns. The second cancel() below must not signal
    // again.
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).value<Result>(), Result::Cancelled);
    QVERIFY(!job.isRunning());
    QCOMPARE(entries(folder()), QStringList{"firmware.bin"});
    QCOMPARE(contents(target()), QByteArray("old firmware"));
    job.cancel();
    QCOMPARE(finished.count(), 1);
}

void TestStreamingDownload::destroyingRunningDownloadRemovesPartFile() {
    TestResponse stalled;
    stalled.body = allByteValues(256 * 1024);
    stalled.stallAfter = 64 * 1024;
    m_server.script("/stalled.txt", stalled);
    {
        // The inner block ends the job while it is still receiving. There was no old file, so the
        // folder must be empty as soon as the destructor returns.
        StreamingDownload job(m_server.url("/stalled.txt"), DownType::Firmware, target());
        QSignalSpy progress(&job, &StreamingDownload::progress);
        job.start();
        QVERIFY(progress.wait(20000));
    }
    QCOMPARE(entries(folder()), QStringList{});
}

// Where the file system has no unnamed files (FAT), the part file has a name
// while it is written; giving it up must remove it.
void TestStreamingDownload::namedPartFileIsRemoved() {
    for (const bool byDestructor : {false, true}) {
        auto part = std::make_unique<net::PartFile>(target());
        QVERIFY(part->create());
        QVERIFY(part->write("half a firmware"));
        const QString name = QFileInfo(part->path()).fileName();
        // The name is hidden and built from the target's own. The target itself must not exist
        // yet, as the next check shows.
        QVERIFY2(name.startsWith(".firmware.bin.part-"), qPrintable(name));
        QCOMPARE(entries(folder()), QStringList{name});
        if (byDestructor) {
            part.reset();
        } else {
            // The object outlives this call, so its destructor later runs on a part file that has
            // already been given up.
            part->discard();
        }
        QCOMPARE(entries(folder()), QStringList{});
    }
}

void TestStreamingDownload::partFileMustReadBackAsReceived_data() {
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<qint64>("receivedSize");
    QTest::addColumn<bool>("accepted");
    const QByteArray written = allByteValues(200 * 1024);
    QByteArray oneBitOff = written;
    // The length stays the same, so only the digest can reveal the flipped bit.
    oneBitOff[150000] = char(oneBitOff[150000] ^ 0x01);
    QTest::newRow("same bytes") << written << qint64(written.size()) << true;
    QTest::newRow("one bit differs") << oneBitOff << qint64(written.size()) << false;
    // Size and digest agree with each other here, both describing 204799 bytes, but the part file
    // holds 204800.
    QTest::newRow("shorter") << written.left(written.size() - 1) << qint64(written.size() - 1)
                             << false;
}

void TestStreamingDownload::partFileMustReadBackAsReceived() {
    QFETCH(QByteArray, received);
    QFETCH(qint64, receivedSize);
    QFETCH(bool, accepted);
    QVERIFY(writeOld(target(), "old firmware"));
    const QByteArray written = allByteValues(200 * 1024);
    // The digest covers what was received while the part file gets the written bytes; where the
    // two differ, this plays a medium that returns other data than it was given.
    net::ContentDigest digest;
    // Split differently from the writes: the digest must not depend on it.
    digest.add(QByteArrayView(received).first(1000));
    digest.add(QByteArrayView(received).sliced(1000));

    net::PartFile part(target());
    QVERIFY(part.create());
    QVERIFY(part.write(QByteArrayView(written).first(70000)));
    QVERIFY(part.write(QByteArrayView(written).sliced(70000)));
    // A refused commit must leave the old target as it was, and either way the part file is gone
    // while the object still lives.
    QCOMPARE(part.commit(receivedSize, digest.result()), accepted);
    QCOMPARE(contents(target()), accepted ? written : QByteArray("old firmware"));
    QCOMPARE(entries(folder()), QStringList{"firmware.bin"});
}

void TestStreamingDownload::permissionsOfWrittenFile() {
    m_server.serve("/file.txt", "new");
    // A new file should get the usual 0666 less the umask: with 022 that is 0644. The umask
    // belongs to the whole process, so it is put back before any check can leave the test.
    const mode_t previous = ::umask(022);
    const DownloadOutcome fresh = download(m_server.url("/file.txt"), target());
    ::umask(previous);
    QCOMPARE(fresh.result, Result::Written);
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(target()).constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, mode_t(0644));

    QVERIFY(writeOld(target(), "old"));
    // A mode that differs from the 0644 above, so the last check shows that replacing a file keeps
    // the old one's permissions. The old and new contents differ, so the file really is replaced.
    QVERIFY(::chmod(QFile::encodeName(target()).constData(), 0640) == 0);
    QCOMPARE(download(m_server.url("/file.txt"), target()).result, Result::Written);
    QCOMPARE(::stat(QFile::encodeName(target()).constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, mode_t(0640));
}

void TestStreamingDownload::statusIsForwarded() {
    m_server.serve("/settings.txt", allByteValues(4 * 2048 + 1));
    const DownloadOutcome outcome =
        download(m_server.url("/settings.txt"), target(), DownType::Settings);
    QCOMPARE(outcome.result, Result::Written);
    // Compared as a whole list, so a missing, repeated or reordered text fails too.
    QCOMPARE(outcome.texts,
             (QStringList{"Settings-Update .", "Settings-Update ..", "Settings-Update ..."}));
}

int main(int argc, char** argv) {
    // Before Qt starts any thread: a mount namespace can only be entered alone.
    const QString mountProblem = mountsandbox::enter();
    QCoreApplication app(argc, argv);
    if (!mountProblem.isEmpty()) {
        // Only a notice: fullDiskFails skips itself, and readOnlyFolderFails falls back to folder
        // permissions unless it runs as root.
        qInfo("mount tests will be skipped: %s", qPrintable(mountProblem));
    }
    TestStreamingDownload test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_streamingdownload.moc"
