/*
 * Follows a file from the network to the stick: StreamingDownload compares the arriving bytes with
 * the file already there, writes to a part file from the first difference on, and lets it replace
 * the target only after it reads back correctly. Hooks in PartFile and SameContentCheck make the
 * stick slow, hung, or false. They are shared by the process, can run on worker threads and
 * capture test variables by reference, so cleanup() clears them and tests that abandon a worker
 * wait for it. After a failure or cancel, nothing new may stand beside the target.
 */
#include "downloadfixtures.h"
#include "support/mountsandbox.h"
#include "support/testfiles.h"
#include "support/testserver.h"
#include "update/download/contentdigest.h"
#include "update/download/detachedworker.h"
#include "update/download/partfile.h"
#include "update/download/samecontentcheck.h"
#include "update/download/streamingdownload.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <QRandomGenerator>
#include <QSemaphore>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using net::DownType;
using net::StreamingDownload;
using Result = net::StreamingDownload::Result;

namespace {

// A fixed time in the past. A file written during the test gets the current time, so finding this
// one again proves that the file was not rewritten.
const QDateTime kOldTime(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC);

struct DownloadOutcome {
    // download() does not cancel, so this value in an outcome means that no finished signal
    // arrived in time.
    Result result = Result::Cancelled;
    QString error;
    QStringList texts;
    int finishedCount = 0;
};

DownloadOutcome download(const QUrl& url, const QString& target, DownType type = DownType::Firmware,
                         int stallMs = 0) {
    StreamingDownload job(url, type, target);
    // 0 leaves the limit of the job as it is; the failure tests pass 300 ms so that a stalled
    // server ends quickly.
    if (stallMs > 0) {
        job.setStallTimeoutMs(stallMs);
    }
    DownloadOutcome outcome;
    QObject::connect(&job, &StreamingDownload::status,
                     [&](const QString& text, const QString&) { outcome.texts << text; });
    QSignalSpy finished(&job, &StreamingDownload::finished);
    job.start();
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
    // QDir::System matters as much as Hidden: without it QDir leaves out FIFOs, device nodes and
    // dangling links, which hostileTargets() puts here. Sorting by name makes the list comparable.
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Gives the file kOldTime, so that a test can tell an untouched file from one rewritten with the
// same bytes.
bool writeOld(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // Flushed first: bytes written after the time stamp would renew it.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush() &&
           file.setFileTime(kOldTime, QFileDevice::FileModificationTime);
}

// The same bytes but for the last megabyte: most of it is found equal and copied.
QByteArray withOtherEnd(const QByteArray& bytes) {
    QByteArray other = bytes;
    constexpr qsizetype kEnd = 1024 * 1024;
    // Inverting changes each byte for certain. Of 12 MiB, the first 11 stay equal and the
    // difference begins exactly there. The input must be at least 1 MiB long, or the index would
    // start below 0.
    for (qsizetype i = other.size() - kEnd; i < other.size(); ++i) {
        other[i] = char(~other[i]);
    }
    return other;
}

// Where the stick is slow or hangs: the first read of the file already there (the
// comparison), or the first write of the part file (the copy of the equal beginning
// when there is one).
enum class StickStep { Comparing, Writing };

// Runs act on the first read or write of that step, on whichever thread it happens.
void onFirstStickAccess(StickStep step, std::function<void()> act) {
    // The flag is shared because the hook is stored and copied after this function has returned.
    // exchange() lets exactly one call through, even when accesses come from different threads.
    auto once = std::make_shared<std::atomic<bool>>(false);
    auto hook = [once, act = std::move(act)](qint64, qint64) {
        if (!once->exchange(true)) {
            act();
        }
    };
    // Only the hook for the chosen step is set. Accesses of the other kind run unhindered, and
    // cleanup() takes the hook away again.
    if (step == StickStep::Comparing) {
        net::SameContentCheck::setReadHookForTesting(hook);
    } else {
        net::PartFile::setWriteHookForTesting(hook);
    }
}

} // namespace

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
    void hostileTargets_data();
    void hostileTargets();
    void readBackDifferenceIsItsOwnFailure();
    void readBackComesFromTheMedium();
    void readBackRunsBehindTheWriting_data();
    void readBackRunsBehindTheWriting();
    void laterOverwriteIsCaughtAtCommit_data();
    void laterOverwriteIsCaughtAtCommit();
    void nameTooLongKeepsItsError();
    void commitRunsOffTheCallersThread();
    void cancelWhileCommitting();
    void stickIsReadOffTheCallersThread_data();
    void stickIsReadOffTheCallersThread();
    void writeGuardAtFirstDifference_data();
    void writeGuardAtFirstDifference();
    void cancelWhileReadingTheStick_data();
    void cancelWhileReadingTheStick();
    void hungStickEndsAtTheStallLimit_data();
    void hungStickEndsAtTheStallLimit();
    void beginningThatCannotBeCopiedFails();
    void slowStick_data();
    void slowStick();
    void cleanup();

private:
    TestServer m_server;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString folder() const { return m_dir->path(); }
    QString target() const { return m_dir->filePath(QStringLiteral("firmware.bin")); }
};

void TestStreamingDownload::initTestCase() {
    QVERIFY(m_server.isListening());
}

// QtTest calls this after each test function and data row, also after a failed one. A hook left in
// place would run in the next test with references to variables that no longer exist.
void TestStreamingDownload::cleanup() {
    net::PartFile::setReadBackHookForTesting({});
    net::PartFile::setWriteHookForTesting({});
    net::SameContentCheck::setReadHookForTesting({});
}

void TestStreamingDownload::init() {
    // init() runs before each test function and data row, so each starts with an empty folder.
    // Assigning the new object destroys the old one and removes its folder.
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
    lastDiffers[lastDiffers.size() - 1] = char(~lastDiffers.back());
    QByteArray firstDiffers = body;
    firstDiffers[0] = 'X';

    QTest::newRow("new file") << false << QByteArray() << body << Result::Written;
    QTest::newRow("identical file") << true << body << body << Result::Unchanged;
    // The comparison runs through to the final byte before it finds a difference, so nearly the
    // whole file has to be taken over from the old one.
    QTest::newRow("same length, last byte differs")
        << true << lastDiffers << body << Result::Written;
    // The opposite case: there is no equal beginning, and all bytes come from the network.
    QTest::newRow("same length, first byte differs")
        << true << firstDiffers << body << Result::Written;
    // Each received byte matches the old file. Only the four bytes left over at its end show that
    // it has to be replaced.
    QTest::newRow("existing file is longer")
        << true << body + QByteArray("tail") << body << Result::Written;
    // Here the old file ends first, after 300000 equal bytes, and the rest has to be added to a
    // copy of them.
    QTest::newRow("existing file is a prefix")
        << true << body.left(300000) << body << Result::Written;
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
    // Checked for Unchanged as well as for Written: either way the target must hold exactly the
    // body that was served.
    QCOMPARE(readAllOrMissing(target()), body);
    QCOMPARE(entries(folder()), QStringList{"firmware.bin"});
    // For an identical file, even the time stamp has to survive. Replacing it with the same bytes
    // would pass the checks above but not this one.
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
    // 300 of 400 KiB arrive, so a part file may already hold data when the fetch fails and then
    // has to go.
    cut.cutAfter = 300 * 1024;
    TestResponse serverError;
    serverError.status = 500;
    serverError.body = "<html>Fehler</html>";
    TestResponse notFound;
    notFound.status = 404;
    notFound.body = body;
    TestResponse stalled;
    stalled.body = body;
    stalled.stallAfter = 100 * 1024;
    // A default response, with status 200 and no body. For a download to a file this is a failure;
    // otherwise an empty file would replace the old firmware.
    TestResponse empty;
    TestResponse noContent;
    noContent.status = 204;
    TestResponse gzip;
    gzip.body = body;
    gzip.extraHeaders = {{"Content-Encoding", "gzip"}};
    // Each answer is tried twice, with and without an old file. The first shows that the old file
    // survives, the second that no empty or partial file appears.
    for (const bool hasExisting : {true, false}) {
        const char* prefix = hasExisting ? "over a file" : "no file";
        QTest::addRow("%s, body cut short", prefix) << hasExisting << cut;
        QTest::addRow("%s, 500", prefix) << hasExisting << serverError;
        QTest::addRow("%s, 404", prefix) << hasExisting << notFound;
        QTest::addRow("%s, stall", prefix) << hasExisting << stalled;
        QTest::addRow("%s, empty 200", prefix) << hasExisting << empty;
        QTest::addRow("%s, 204", prefix) << hasExisting << noContent;
        QTest::addRow("%s, gzip", prefix) << hasExisting << gzip;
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

    const DownloadOutcome outcome =
        download(m_server.url("/bad.txt"), target(), DownType::Firmware, 300);
    QCOMPARE(outcome.result, Result::FetchFailed);
    QVERIFY(!outcome.error.isEmpty());
    if (hasExisting) {
        QCOMPARE(readAllOrMissing(target()), old);
        // The time stamp shows that the old file was not rewritten, not merely that its bytes are
        // right.
        QCOMPARE(QFileInfo(target()).lastModified().toUTC(), kOldTime);
        QCOMPARE(entries(folder()), QStringList{"firmware.bin"});
    } else {
        QCOMPARE(entries(folder()), QStringList{});
    }
}

void TestStreamingDownload::readOnlyFolderFails() {
    const QString stick = m_dir->filePath(QStringLiteral("stick"));
    QVERIFY(QDir().mkpath(stick));
    // Declared outside the branch so that the mount lasts until the end of the test.
    std::unique_ptr<mountsandbox::Tmpfs> mount;
    if (mountsandbox::unavailableReason().isEmpty()) {
        mount = std::make_unique<mountsandbox::Tmpfs>(stick, QStringLiteral("size=1m"));
        QVERIFY2(mount->isMounted(), qPrintable(mount->error()));
        // Mounted writable first and then made read-only. The mount is preferred over permissions
        // because root may write in spite of those.
        QVERIFY(mount->remountReadOnly());
    } else if (::geteuid() != 0) {
        // The owner may still list and enter the folder but not create anything in it, so
        // entries() below keeps working.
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
    QFile::setPermissions(stick,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void TestStreamingDownload::fullDiskFails() {
    if (!mountsandbox::unavailableReason().isEmpty()) {
        QSKIP(qPrintable("needs a small tmpfs: " + mountsandbox::unavailableReason()));
    }
    const QString stick = m_dir->filePath(QStringLiteral("stick"));
    QVERIFY(QDir().mkpath(stick));
    // 64 KiB must hold the old file and the part file together. The body is eight times that size,
    // so the space runs out while the part file is written.
    mountsandbox::Tmpfs mount(stick, QStringLiteral("size=64k"));
    QVERIFY2(mount.isMounted(), qPrintable(mount.error()));
    const QString file = stick + QStringLiteral("/firmware.bin");
    QVERIFY(writeOld(file, "old firmware"));
    m_server.serve("/big.txt", allByteValues(512 * 1024));

    // Built here and not through download(), because writeFailure() and osError() are read from
    // the job after its end.
    StreamingDownload job(m_server.url("/big.txt"), DownType::Firmware, file);
    QSignalSpy finished(&job, &StreamingDownload::finished);
    job.start();
    QVERIFY(finished.wait(20000));
    QCOMPARE(job.result(), Result::WriteFailed);
    QCOMPARE(job.writeFailure(), net::PartFile::Failure::Write);
    QCOMPARE(job.osError(), ENOSPC);
    // The reason in German, not the system's English.
    QVERIFY2(job.errorText().contains(u"Auf dem Datenträger ist kein Platz mehr frei."),
             qPrintable(job.errorText()));
    // The old file can survive a full disk only because the new bytes went to another file.
    QCOMPARE(readAllOrMissing(file), QByteArray("old firmware"));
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
    connect(&job, &StreamingDownload::progress, this, [&] {
        if (!removed) {
            // removed turns true only when the removal succeeded; otherwise the next progress
            // signal tries again. The folder goes while the download is under way.
            removed = QDir(stick).removeRecursively();
        }
    });
    QSignalSpy finished(&job, &StreamingDownload::finished);
    job.start();
    QVERIFY(finished.wait(20000));
    QVERIFY(removed);
    QCOMPARE(finished.at(0).at(0).value<Result>(), Result::WriteFailed);
    // The download must not create the folder again to store its file there.
    QVERIFY(!QFileInfo::exists(stick));
}

void TestStreamingDownload::cancelRemovesPartFile() {
    QVERIFY(writeOld(target(), "old firmware"));
    TestResponse stalled;
    stalled.body = allByteValues(256 * 1024);
    // The server falls silent after 64 of 256 KiB, so the job is certain to be still running when
    // cancel() is called.
    stalled.stallAfter = 64 * 1024;
    m_server.script("/stalled.txt", stalled);

    StreamingDownload job(m_server.url("/stalled.txt"), DownType::Firmware, target());
    QSignalSpy progress(&job, &StreamingDownload::progress);
    QSignalSpy finished(&job, &StreamingDownload::finished);
    job.start();
    QVERIFY(progress.wait(20000));
    job.cancel();
    // The signal arrives within cancel() itself, as no event loop runs between the two lines.
    // UrlFetch::abort() differs: it sends no finished at all.
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).value<Result>(), Result::Cancelled);
    QVERIFY(!job.isRunning());
    QCOMPARE(entries(folder()), QStringList{"firmware.bin"});
    QCOMPARE(readAllOrMissing(target()), QByteArray("old firmware"));
    // A second cancel has nothing left to end and must not report again.
    job.cancel();
    QCOMPARE(finished.count(), 1);
}

void TestStreamingDownload::destroyingRunningDownloadRemovesPartFile() {
    TestResponse stalled;
    stalled.body = allByteValues(256 * 1024);
    stalled.stallAfter = 64 * 1024;
    m_server.script("/stalled.txt", stalled);
    {
        StreamingDownload job(m_server.url("/stalled.txt"), DownType::Firmware, target());
        QSignalSpy progress(&job, &StreamingDownload::progress);
        job.start();
        QVERIFY(progress.wait(20000));
    }
    // The destructor ran at the closing brace, with the server still stalled. No loop turn
    // follows, so the part file has to be gone by the time the destructor returns.
    QCOMPARE(entries(folder()), QStringList{});
}

// Where the file system has no unnamed files (FAT), the part file has a name
// while it is written; giving it up must remove it.
void TestStreamingDownload::namedPartFileIsRemoved() {
    // Both ways of giving up without a commit: an explicit discard(), and destroying the object.
    for (const bool byDestructor : {false, true}) {
        auto part = std::make_unique<net::PartFile>(target());
        QVERIFY(part->create());
        QVERIFY(part->write("half a firmware"));
        const QString name = QFileInfo(part->path()).fileName();
        QVERIFY2(name.startsWith(".firmware.bin.part-"), qPrintable(name));
        // The part file is the only entry: the target itself must not appear before a commit.
        QCOMPARE(entries(folder()), QStringList{name});
        if (byDestructor) {
            part.reset();
        } else {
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
    // The flipped bit lies in the second of the two writes below, which begins at byte 70000.
    oneBitOff[150000] = char(oneBitOff[150000] ^ 0x01);
    QTest::newRow("same bytes") << written << qint64(written.size()) << true;
    QTest::newRow("one bit differs") << oneBitOff << qint64(written.size()) << false;
    // The missing last byte makes both the size and the digest differ from what is on the medium.
    QTest::newRow("shorter") << written.left(written.size() - 1) << qint64(written.size() - 1)
                             << false;
}

void TestStreamingDownload::partFileMustReadBackAsReceived() {
    QFETCH(QByteArray, received);
    QFETCH(qint64, receivedSize);
    QFETCH(bool, accepted);
    QVERIFY(writeOld(target(), "old firmware"));
    const QByteArray written = allByteValues(200 * 1024);
    // Computed over received, while the part file gets written. In the refused rows the two
    // differ, which stands for a medium that did not keep what arrived.
    net::ContentDigest digest;
    // Split differently from the writes: the digest must not depend on it.
    digest.add(QByteArrayView(received).first(1000));
    digest.add(QByteArrayView(received).sliced(1000));

    net::PartFile part(target());
    QVERIFY(part.create());
    QVERIFY(part.write(QByteArrayView(written).first(70000)));
    QVERIFY(part.write(QByteArrayView(written).sliced(70000)));
    // commit() compares size and digest with what it reads back. Only a match puts the part file
    // in the place of the target.
    QCOMPARE(part.commit(receivedSize, digest.result()), accepted);
    QCOMPARE(readAllOrMissing(target()), accepted ? written : QByteArray("old firmware"));
    // True for both outcomes: after success the part file has become the target, and after a
    // refusal it has been removed.
    QCOMPARE(entries(folder()), QStringList{"firmware.bin"});
}

void TestStreamingDownload::permissionsOfWrittenFile() {
    m_server.serve("/file.txt", "new");
    // Set explicitly so that the result does not depend on the user's own umask: 0666 without 022
    // gives 0644. It applies to the whole process and is put back before the first check can leave
    // the function.
    const mode_t previous = ::umask(022);
    const DownloadOutcome fresh = download(m_server.url("/file.txt"), target());
    ::umask(previous);
    QCOMPARE(fresh.result, Result::Written);
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(target()).constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, mode_t(0644));

    QVERIFY(writeOld(target(), "old"));
    // The new file takes the place of the old one, so the mode has to be carried over: 0640 must
    // stay and not become the 0644 of a new file.
    QVERIFY(::chmod(QFile::encodeName(target()).constData(), 0640) == 0);
    QCOMPARE(download(m_server.url("/file.txt"), target()).result, Result::Written);
    QCOMPARE(::stat(QFile::encodeName(target()).constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, mode_t(0640));
}

void TestStreamingDownload::statusIsForwarded() {
    // 8193 bytes are five blocks of 2048, the last with one byte. Settings gain a dot after every
    // two blocks, so texts come at blocks 1, 3 and 5.
    m_server.serve("/settings.txt", allByteValues(4 * 2048 + 1));
    const DownloadOutcome outcome =
        download(m_server.url("/settings.txt"), target(), DownType::Settings);
    QCOMPARE(outcome.result, Result::Written);
    QCOMPARE(outcome.texts,
             (QStringList{"Settings-Update .", "Settings-Update ..", "Settings-Update ..."}));
}

enum class TargetKind {
    LinkToFile,
    LinkToIdentical,
    DanglingLink,
    Fifo,
    LinkToFifo,
    Device,
    Folder
};

void TestStreamingDownload::hostileTargets_data() {
    QTest::addColumn<TargetKind>("kind");
    QTest::newRow("link to a file outside") << TargetKind::LinkToFile;
    QTest::newRow("link to an identical file outside") << TargetKind::LinkToIdentical;
    QTest::newRow("dangling link") << TargetKind::DanglingLink;
    QTest::newRow("FIFO") << TargetKind::Fifo;
    QTest::newRow("link to a FIFO") << TargetKind::LinkToFifo;
    QTest::newRow("device node") << TargetKind::Device;
    QTest::newRow("folder") << TargetKind::Folder;
}

// Whatever stands at the name, nothing but the name changes: the file outside keeps its
// bytes, a FIFO is never waited for, and a folder is a failure.
void TestStreamingDownload::hostileTargets() {
    QFETCH(TargetKind, kind);
    const QByteArray body = allByteValues(300 * 1024);
    const QString stick = m_dir->filePath(QStringLiteral("stick"));
    const QString outside = m_dir->filePath(QStringLiteral("outside"));
    QVERIFY(QDir().mkpath(stick));
    // In the identical case the file behind the link already holds the body. The result must still
    // be Written, with a real file at the name: a link is replaced and not followed for the
    // comparison.
    const QByteArray outsideBytes = kind == TargetKind::LinkToIdentical ? body : "precious";
    QVERIFY(writeOld(outside, outsideBytes));
    const QString name = stick + QStringLiteral("/firmware.bin");
    const QByteArray nativeName = QFile::encodeName(name);
    const QByteArray fifo = QFile::encodeName(m_dir->filePath(QStringLiteral("fifo")));
    switch (kind) {
    case TargetKind::LinkToFile:
    case TargetKind::LinkToIdentical:
        QVERIFY(QFile::link(outside, name));
        break;
    case TargetKind::DanglingLink:
        QVERIFY(QFile::link(m_dir->filePath(QStringLiteral("nowhere")), name));
        break;
    case TargetKind::Fifo:
        // An ordinary open for reading would block here until a writer came, and none does.
        QCOMPARE(::mkfifo(nativeName.constData(), 0644), 0);
        break;
    case TargetKind::LinkToFifo:
        QCOMPARE(::mkfifo(fifo.constData(), 0644), 0);
        QVERIFY(QFile::link(QFile::decodeName(fifo), name));
        break;
    case TargetKind::Device:
        if (::mknod(nativeName.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
            QSKIP("making a device node needs root");
        }
        break;
    case TargetKind::Folder:
        // The folder is not empty, so removing or replacing it would lose something the check
        // below can see.
        QVERIFY(QDir().mkpath(name + QStringLiteral("/inside")));
        break;
    }
    m_server.serve("/file.txt", body);

    const DownloadOutcome outcome = download(m_server.url("/file.txt"), name);
    // Checked for all kinds before the cases part: nothing may be written through a link to the
    // file outside.
    QCOMPARE(readAllOrMissing(outside), outsideBytes);
    QCOMPARE(QFileInfo(outside).lastModified().toUTC(), kOldTime);
    QCOMPARE(entries(stick), QStringList{"firmware.bin"});
    if (kind == TargetKind::Folder) {
        QCOMPARE(outcome.result, Result::WriteFailed);
        QVERIFY(QFileInfo(name + QStringLiteral("/inside")).isDir());
        return;
    }
    QCOMPARE(outcome.result, Result::Written);
    const QFileInfo written(name);
    // isFile() follows links and would be true for a link to a regular file, so isSymLink() has to
    // be ruled out as well.
    QVERIFY(written.isFile() && !written.isSymLink());
    QCOMPARE(readAllOrMissing(name), body);
}

void TestStreamingDownload::readBackDifferenceIsItsOwnFailure() {
    QVERIFY(writeOld(target(), "old firmware"));
    net::PartFile::setReadBackHookForTesting([](char* data, qint64 length, qint64 offset) {
        // A stick that wraps around: what comes back at 5 MiB is not what went there.
        const qint64 at = 5 * 1024 * 1024 - offset;
        // The hook sees one read at a time and changes the byte only in the read that contains it.
        // For a read of 2 MiB at offset 4 MiB, at is 1 MiB and lies inside; for the same read at
        // offset 0 it is 5 MiB and lies outside.
        if (at >= 0 && at < length) {
            data[at] = char(data[at] ^ 0x40);
        }
    });
    m_server.serve("/file.txt", allByteValues(6 * 1024 * 1024));
    StreamingDownload job(m_server.url("/file.txt"), DownType::Firmware, target());
    QSignalSpy finished(&job, &StreamingDownload::finished);
    job.start();
    QVERIFY(finished.wait(20000));
    QCOMPARE(job.result(), Result::WriteFailed);
    QCOMPARE(job.writeFailure(), net::PartFile::Failure::ReadBackDiffers);
    // No system call failed; the medium merely returned other data. The failure kind and the text
    // are the only signs of it, so osError() must stay 0.
    QCOMPARE(job.osError(), 0);
    QVERIFY(!job.errorText().isEmpty());
    QCOMPARE(readAllOrMissing(target()), QByteArray("old firmware"));
    QCOMPARE(entries(folder()), QStringList{"firmware.bin"});
}

// After the sync the pages are dropped, so the read-back reaches the medium; on a disk
// file system the end of the file is no longer cached when the read-back begins.
void TestStreamingDownload::readBackComesFromTheMedium() {
    const qint64 size = 32 * 1024 * 1024;
    const long page = ::sysconf(_SC_PAGESIZE);
    // -1 means that nothing was measured. The hook returns early when it cannot find or map the
    // part file, and the check at the end keeps that from passing as 0 pages.
    std::atomic<int> residentAtStart{-1};
    const QString dir = folder();
    net::PartFile::setReadBackHookForTesting([&](char*, qint64, qint64 offset) {
        if (offset != 0) {
            return;
        }
        // The hook gets no path, so the part file is looked up by its name pattern. The count is
        // taken only if exactly one file matches.
        const QStringList parts =
            QDir(dir).entryList({".firmware.bin.part-*"}, QDir::Files | QDir::Hidden);
        if (parts.size() != 1) {
            return;
        }
        QFile part(dir + QLatin1Char('/') + parts.first());
        if (!part.open(QIODevice::ReadOnly)) {
            return;
        }
        // The last 4 MiB, far beyond any read-ahead of the first piece.
        const qint64 tail = 4 * 1024 * 1024;
        // Mapping alone loads no pages, so the measurement does not bring into the cache what it
        // looks for.
        void* map =
            ::mmap(nullptr, size_t(tail), PROT_READ, MAP_SHARED, part.handle(), off_t(size - tail));
        if (map == MAP_FAILED) {
            return;
        }
        // mincore() fills one byte per page: with pages of 4096 bytes, 4 MiB need 1024 entries.
        std::vector<unsigned char> resident(size_t(tail / page));
        int count = 0;
        if (::mincore(map, size_t(tail), resident.data()) == 0) {
            for (const unsigned char r : resident) {
                // Only the lowest bit says whether the page is in memory; the other bits are not
                // defined.
                count += r & 1;
            }
        }
        ::munmap(map, size_t(tail));
        // Offset 0 can be read more than once, and each time replaces the count. The value checked
        // at the end is the one from the last such read.
        residentAtStart = count;
    });
    net::PartFile part(target());
    QVERIFY(part.create());
    const QByteArray piece = allByteValues(1024 * 1024);
    for (qint64 written = 0; written < size; written += piece.size()) {
        QVERIFY(part.write(piece));
    }
    QVERIFY2(part.commit(), qPrintable(part.errorText()));
    QCOMPARE(QFileInfo(target()).size(), size);
    QVERIFY(residentAtStart >= 0);
    QCOMPARE(residentAtStart.load(), 0);
}

void TestStreamingDownload::readBackRunsBehindTheWriting_data() {
    const qint64 piece = net::ContentDigest::kPieceSize;
    // Three whole pieces and part of a fourth, so the rows can place a difference in pieces that
    // are checked at different times.
    const qint64 size = 3 * piece + piece / 2 + 333;
    QTest::addColumn<qint64>("flipAt"); // -1: the medium returns what was written
    // Tells whether write() itself must report the difference. If false, all writes succeed and
    // only commit() may find it.
    QTest::addColumn<bool>("failsWhileWriting");
    QTest::newRow("all bytes match") << qint64(-1) << false;
    QTest::newRow("first byte differs") << qint64(0) << true;
    QTest::newRow("last byte of a checked piece") << piece - 1 << true;
    // The first piece is judged while writing goes on, but the verdict on the second is due only
    // at the commit: the fourth piece stays incomplete, so no further write collects it.
    QTest::newRow("first byte of the piece checked behind the last writes") << piece << false;
    QTest::newRow("first byte of the piece checked at the end") << 2 * piece << false;
    QTest::newRow("last byte of the file") << size - 1 << false;
}

// Each written piece is read back while later ones are still written, and a write
// that completes a piece has the check of the one before it; the end needs only the
// last pieces; every byte is read back once.
void TestStreamingDownload::readBackRunsBehindTheWriting() {
    QFETCH(qint64, flipAt);
    QFETCH(bool, failsWhileWriting);
    const qint64 piece = net::ContentDigest::kPieceSize;
    const QByteArray body = allByteValues(int(3 * piece + piece / 2 + 333));
    QVERIFY(writeOld(target(), "old firmware"));
    // The read-back hook runs while this thread is writing, so the list of reads is guarded.
    std::mutex mutex;
    std::vector<std::pair<qint64, qint64>> readBack;
    // The first piece is read back only once the writing has gone past the next one:
    // a read-back that held up the writing would wait here in vain.
    QSemaphore writingGoesOn;
    std::atomic<bool> firstReadBack{true};
    std::atomic<bool> readWhileWriting{false};
    net::PartFile::setWriteHookForTesting([&](qint64 offset, qint64) {
        // A write at or beyond the third piece gives the signal. It is given only while none is
        // pending.
        if (offset >= 2 * piece && writingGoesOn.available() == 0) {
            writingGoesOn.release();
        }
    });
    net::PartFile::setReadBackHookForTesting([&](char* data, qint64 length, qint64 offset) {
        // exchange() lets only the first read at offset 0 wait. The commit reads the beginning
        // again, when no more writes would come to wake it. After 10 s the wait gives up, and the
        // test fails instead of hanging.
        if (offset == 0 && firstReadBack.exchange(false)) {
            readWhileWriting = writingGoesOn.tryAcquire(1, 10000);
        }
        const std::lock_guard lock(mutex);
        readBack.emplace_back(offset, length);
        // Applied to every read that contains the byte. The index into data is relative to the
        // read: flipAt at piece - 1 in a read from offset 0 changes data[piece - 1].
        if (flipAt >= offset && flipAt < offset + length) {
            data[flipAt - offset] = char(data[flipAt - offset] ^ 0x01);
        }
    });
    net::PartFile part(target());
    QVERIFY(part.create());
    bool written = true;
    // Pieces that do not line up with the checked ones.
    for (qint64 at = 0; at < body.size() && written; at += 1000 * 1000) {
        // 1000000 bytes at a time, with min() shortening the last part to what is left. The loop
        // ends with the first write that is refused.
        written = part.write(
            QByteArrayView(body).sliced(at).first(std::min<qint64>(1000 * 1000, body.size() - at)));
    }
    QVERIFY(readWhileWriting);
    QCOMPARE(!written, failsWhileWriting);
    if (written) {
        qint64 beforeCommit = 0;
        {
            const std::lock_guard lock(mutex);
            for (const auto& [offset, length] : readBack) {
                beforeCommit += length;
            }
        }
        // Before the commit the first piece has been read back for certain. The second may be
        // finished or still waiting for its turn, and the third must not have been read yet.
        QVERIFY2(beforeCommit >= piece && beforeCommit <= 2 * piece,
                 qPrintable(QString::number(beforeCommit)));
        // The digest gathered over many writes must equal one taken over the whole body in a
        // single call.
        net::ContentDigest once;
        once.add(body);
        QCOMPARE(part.digest(), once.result());
        written = part.commit();
    }
    QCOMPARE(written, flipAt < 0);
    if (flipAt >= 0) {
        QCOMPARE(part.failure(), net::PartFile::Failure::ReadBackDiffers);
        QCOMPARE(readAllOrMissing(target()), QByteArray("old firmware"));
        QCOMPARE(entries(folder()), QStringList{"firmware.bin"});
        return;
    }
    QCOMPARE(readAllOrMissing(target()), body);
    // Every byte once, and the first and last bytes of the two pieces checked early
    // again.
    qint64 total = 0;
    for (const auto& [offset, length] : readBack) {
        total += length;
    }
    // Two pieces were checked early, and each is probed again at its beginning and its end, which
    // makes four probes on top of the body.
    QCOMPARE(total, qint64(body.size()) + 4 * net::PartFile::kProbeSize);
    std::sort(readBack.begin(), readBack.end());
    qint64 covered = 0;
    for (const auto& [offset, length] : readBack) {
        // The reads are sorted by offset, so one that starts beyond covered would leave a gap of
        // bytes that were not checked. Probes lie inside ranges already covered and do not extend
        // them.
        QVERIFY(offset <= covered);
        covered = std::max(covered, offset + length);
    }
    QCOMPARE(covered, qint64(body.size()));
}

void TestStreamingDownload::laterOverwriteIsCaughtAtCommit_data() {
    const qint64 piece = net::ContentDigest::kPieceSize;
    const qint64 probe = net::PartFile::kProbeSize;
    QTest::addColumn<qint64>("from"); // -1: nothing is overwritten
    QTest::addColumn<qint64>("length");
    QTest::newRow("nothing") << qint64(-1) << qint64(0);
    QTest::newRow("the file's first bytes") << qint64(0) << qint64(512);
    // Longer than any stretch between two probes, so it reaches at least one wherever it starts.
    QTest::newRow("a whole piece, not aligned") << piece + 12345 << piece;
    // Starts right behind the first probe of the second piece. The stretch between its two probes
    // is piece - 2 * probe bytes long, so one byte more just touches the probe at the end. One
    // byte less would fall between them.
    QTest::newRow("the shortest always caught") << piece + probe << piece - 2 * probe + 1;
}

// A stick that claims more room than it has wraps late writes onto sectors written
// before: pieces already read back and matched change afterwards. The commit, with
// nothing more to write, finds it.
void TestStreamingDownload::laterOverwriteIsCaughtAtCommit() {
    QFETCH(qint64, from);
    QFETCH(qint64, length);
    const qint64 piece = net::ContentDigest::kPieceSize;
    const QByteArray body = allByteValues(int(4 * piece + 1000));
    QVERIFY(writeOld(target(), "old firmware"));
    std::atomic<bool> allWritten{false};
    net::PartFile::setReadBackHookForTesting([&](char* data, qint64 n, qint64 offset) {
        // Until all is written the hook changes nothing, so the checks made behind the writes see
        // matching data. Only later reads return the overwritten bytes.
        if (!allWritten) {
            return;
        }
        // Walks over the overlap of the overwritten range and this read. In the row with nothing
        // overwritten, from is -1 and length 0, so the upper end is -1 and the loop does not run.
        for (qint64 at = std::max(from, offset); at < std::min(from + length, offset + n); ++at) {
            data[at - offset] = char(~data[at - offset]);
        }
    });
    net::PartFile part(target());
    QVERIFY(part.create());
    QVERIFY(part.write(body));
    allWritten = true;
    const bool committed = part.commit();
    QCOMPARE(committed, from < 0);
    if (committed) {
        QCOMPARE(readAllOrMissing(target()), body);
        return;
    }
    QCOMPARE(part.failure(), net::PartFile::Failure::ReadBackDiffers);
    QCOMPARE(part.errorText(), QStringLiteral("Der Datenträger lieferte beim Zurücklesen andere "
                                              "Daten, als geschrieben wurden."));
    QCOMPARE(readAllOrMissing(target()), QByteArray("old firmware"));
    QCOMPARE(entries(folder()), QStringList{"firmware.bin"});
}

void TestStreamingDownload::nameTooLongKeepsItsError() {
    QVERIFY(writeOld(target(), "old firmware"));
    // 300 characters are more than the 255 bytes Linux file systems commonly allow for a name. The
    // system's error code has to come through to osError().
    const QString tooLong = m_dir->filePath(QString(300, QLatin1Char('f')));
    m_server.serve("/file.txt", "new firmware");
    StreamingDownload job(m_server.url("/file.txt"), DownType::Firmware, tooLong);
    QSignalSpy finished(&job, &StreamingDownload::finished);
    job.start();
    QVERIFY(finished.wait(20000));
    QCOMPARE(job.result(), Result::WriteFailed);
    QCOMPARE(job.osError(), ENAMETOOLONG);
    QCOMPARE(entries(folder()), QStringList{"firmware.bin"});

    // A name that fits, but not with the part file's decoration around it.
    const QString nearLimit = m_dir->filePath(QString(250, QLatin1Char('g')));
    // 250 characters fit into 255. With a leading dot and .part- behind it the name would already
    // have 257, so the part file needs a shorter one while the target keeps its full name.
    QCOMPARE(download(m_server.url("/file.txt"), nearLimit).result, Result::Written);
    QCOMPARE(readAllOrMissing(nearLimit), QByteArray("new firmware"));
}

// A slow stick must not hold up the window: the event loop runs on while the medium
// is synced and read back.
void TestStreamingDownload::commitRunsOffTheCallersThread() {
    // Starts as true, so the test also fails if the hook is not called at all.
    std::atomic<bool> onCallersThread{true};
    QThread* const callers = QThread::currentThread();
    net::PartFile::setReadBackHookForTesting([&](char*, qint64, qint64 offset) {
        if (offset == 0) {
            onCallersThread = QThread::currentThread() == callers;
            QThread::msleep(400);
        }
    });
    m_server.serve("/file.txt", allByteValues(100000));
    StreamingDownload job(m_server.url("/file.txt"), DownType::Firmware, target());
    QSignalSpy finished(&job, &StreamingDownload::finished);
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&] { ++ticks; });
    ticker.start(20);
    job.start();
    QVERIFY(finished.wait(20000));
    QCOMPARE(job.result(), Result::Written);
    QVERIFY(!onCallersThread);
    // The read-back sleeps for 400 ms, room for 20 ticks of 20 ms. Half of them are demanded,
    // which leaves some slack for a busy machine; a blocked loop would deliver hardly any.
    QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
}

void TestStreamingDownload::cancelWhileCommitting() {
    QVERIFY(writeOld(target(), "old firmware"));
    // The two semaphores hold the worker inside the read-back: entered tells this thread that it
    // has arrived, and release lets it go on after the cancel.
    QSemaphore entered;
    QSemaphore release;
    net::PartFile::setReadBackHookForTesting([&](char*, qint64, qint64 offset) {
        if (offset == 0) {
            entered.release();
            // The time limit keeps the worker from waiting forever if the test ends early.
            release.tryAcquire(1, 10000);
        }
    });
    m_server.serve("/file.txt", allByteValues(100000));
    auto job = std::make_unique<StreamingDownload>(m_server.url("/file.txt"), DownType::Firmware,
                                                   target());
    QSignalSpy finished(job.get(), &StreamingDownload::finished);
    job->start();
    // This macro runs the event loop while it waits. Blocking on the semaphore would stop the
    // download before it could reach the commit.
    QTRY_VERIFY_WITH_TIMEOUT(entered.available() == 1, 20000);
    job->cancel();
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).value<Result>(), Result::Cancelled);
    // The job is destroyed while its worker still sits in the hook, so the worker has to finish
    // and clean up without it.
    job.reset();
    release.release();
    QTRY_COMPARE_WITH_TIMEOUT(entries(folder()), QStringList{"firmware.bin"}, 10000);
    QCOMPARE(readAllOrMissing(target()), QByteArray("old firmware"));
    // The worker uses entered and release, which live in this function, so it must have ended
    // before they are destroyed. The folder is then looked at once more, in case the worker stored
    // something late.
    QVERIFY(net::waitForDetachedWorkers(20000));
    QCOMPARE(entries(folder()), QStringList{"firmware.bin"});
}

void TestStreamingDownload::stickIsReadOffTheCallersThread_data() {
    QTest::addColumn<StickStep>("step");
    QTest::addColumn<bool>("identical");
    QTest::newRow("comparing an identical file") << StickStep::Comparing << true;
    QTest::newRow("comparing a file whose end differs") << StickStep::Comparing << false;
    // Only a file that differs is written, so for an identical one this step would not occur and
    // the hook would not run.
    QTest::newRow("copying the equal beginning") << StickStep::Writing << false;
}

// While a large file on a slow stick is compared or its equal beginning copied, the
// window's loop runs on: the stick waits here until a timer of the caller's thread
// has ticked.
void TestStreamingDownload::stickIsReadOffTheCallersThread() {
    QFETCH(StickStep, step);
    QFETCH(bool, identical);
    QByteArray body(24 * 1024 * 1024, '\0');
    // The size is a multiple of 4, so whole 32-bit numbers fill the buffer to its end. The fixed
    // seed repeats the same bytes on each run.
    QRandomGenerator(5).fillRange(reinterpret_cast<quint32*>(body.data()), body.size() / 4);
    const QByteArray old = identical ? body : withOtherEnd(body);
    QVERIFY(writeOld(target(), old));
    m_server.serve("/big.bin", body);
    QThread* const callers = QThread::currentThread();
    QSemaphore ticked;
    std::atomic<bool> onCallersThread{true};
    std::atomic<bool> loopRan{false};
    onFirstStickAccess(step, [&] {
        onCallersThread = QThread::currentThread() == callers;
        // Ticks gathered before the hook began are thrown away first. The next one can only come
        // from a timer that fires while the stick is waiting, which needs a running loop on the
        // caller's thread.
        ticked.tryAcquire(ticked.available());
        // If the loop were held up by this wait, no tick would come; the limit of 5 s turns that
        // into a failed check.
        loopRan = ticked.tryAcquire(1, 5000);
    });
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&] { ticked.release(); });
    ticker.start(10);

    const DownloadOutcome outcome = download(m_server.url("/big.bin"), target());
    QVERIFY(!onCallersThread);
    QVERIFY(loopRan);
    QCOMPARE(outcome.result, identical ? Result::Unchanged : Result::Written);
    QVERIFY(readAllOrMissing(target()) == body);
    QCOMPARE(entries(folder()), QStringList{"firmware.bin"});
    if (identical) {
        QCOMPARE(QFileInfo(target()).lastModified().toUTC(), kOldTime);
    }
}

void TestStreamingDownload::writeGuardAtFirstDifference_data() {
    QTest::addColumn<QString>("onStick"); // "none", "identical", "end differs", "longer"
    // The guard refuses from this question on: 1 stops the creation of the part file, 2 the
    // commit, and 3 is not reached, so the download goes through.
    QTest::addColumn<int>("refusedAsk");  // the guard's first "no", counted from 1
    QTest::addColumn<Result>("result");
    // The guard would refuse at once, but with nothing to write it is not asked.
    QTest::newRow("identical file, guard would refuse") << "identical" << 1 << Result::Unchanged;
    QTest::newRow("end differs, creation refused") << "end differs" << 1 << Result::WriteFailed;
    QTest::newRow("no file yet, creation refused") << "none" << 1 << Result::WriteFailed;
    QTest::newRow("end differs, commit refused") << "end differs" << 2 << Result::WriteFailed;
    // All received bytes match, so the need to write shows only at the end of the body. Both
    // questions are still asked in order.
    QTest::newRow("existing file longer, commit refused") << "longer" << 2 << Result::WriteFailed;
    QTest::newRow("end differs, allowed") << "end differs" << 3 << Result::Written;
}

// The guard is asked on the caller's thread before anything is created beside the
// target, and again before the commit; its "no" leaves the folder as it was.
void TestStreamingDownload::writeGuardAtFirstDifference() {
    QFETCH(QString, onStick);
    QFETCH(int, refusedAsk);
    QFETCH(Result, result);
    const QByteArray body = allByteValues(6 * 1024 * 1024);
    QByteArray old;
    if (onStick == u"identical") {
        old = body;
    } else if (onStick == u"end differs") {
        old = withOtherEnd(body);
    } else if (onStick == u"longer") {
        old = body + "tail";
    }
    const QStringList before = onStick == u"none" ? QStringList() : QStringList{"firmware.bin"};
    if (!before.isEmpty()) {
        QVERIFY(writeOld(target(), old));
    }
    m_server.serve("/file.bin", body);
    const QString refusal = QStringLiteral("Der USB-Stick ist nicht mehr eingehängt.");
    QThread* const callers = QThread::currentThread();
    int asks = 0;
    bool askedElsewhere = false;
    QStringList atFirstAsk;
    StreamingDownload job(m_server.url("/file.bin"), DownType::Firmware, target());
    job.setWriteGuard([&]() -> QString {
        ++asks;
        askedElsewhere = askedElsewhere || QThread::currentThread() != callers;
        // A snapshot from inside the first question, compared with before further down: no part
        // file may exist yet at that moment.
        if (asks == 1) {
            atFirstAsk = entries(folder());
        }
        return asks >= refusedAsk ? refusal : QString();
    });
    QSignalSpy finished(&job, &StreamingDownload::finished);
    job.start();
    QVERIFY(finished.wait(20000));
    // A worker may still be removing its part file after finished has been sent, so the folder is
    // examined only when none is left.
    QVERIFY(net::waitForDetachedWorkers(20000));

    QCOMPARE(job.result(), result);
    QVERIFY(!askedElsewhere);
    QCOMPARE(finished.count(), 1);
    if (result == Result::Unchanged) {
        // An identical file needs no writing, so the guard has nothing to decide.
        QCOMPARE(asks, 0);
        QCOMPARE(QFileInfo(target()).lastModified().toUTC(), kOldTime);
        QVERIFY(readAllOrMissing(target()) == body);
        QCOMPARE(entries(folder()), before);
        return;
    }
    QCOMPARE(atFirstAsk, before);
    if (result == Result::Written) {
        QCOMPARE(asks, 2);
        QVERIFY(readAllOrMissing(target()) == body);
        QCOMPARE(entries(folder()), QStringList{"firmware.bin"});
        return;
    }
    // After a refusal the guard is not asked again, and its text becomes the error of the job
    // unchanged.
    QCOMPARE(asks, refusedAsk);
    QCOMPARE(job.errorText(), refusal);
    QCOMPARE(entries(folder()), before);
    if (!before.isEmpty()) {
        QVERIFY(readAllOrMissing(target()) == old);
    }
}

void TestStreamingDownload::cancelWhileReadingTheStick_data() {
    QTest::addColumn<StickStep>("step");
    QTest::newRow("comparing") << StickStep::Comparing;
    QTest::newRow("copying the equal beginning") << StickStep::Writing;
}

// A stick that hangs while it is compared or its beginning copied: cancel ends the
// download at once, and once the stick answers nothing is left beside the target.
void TestStreamingDownload::cancelWhileReadingTheStick() {
    QFETCH(StickStep, step);
    const QByteArray body = allByteValues(12 * 1024 * 1024);
    // The first 11 MiB are equal and the last differs, so the download both compares and copies,
    // and either step can be made to hang.
    const QByteArray old = withOtherEnd(body);
    QVERIFY(writeOld(target(), old));
    QSemaphore entered;
    QSemaphore release;
    onFirstStickAccess(step, [&] {
        entered.release();
        release.tryAcquire(1, 10000);
    });
    m_server.serve("/file.bin", body);
    auto job = std::make_unique<StreamingDownload>(m_server.url("/file.bin"), DownType::Firmware,
                                                   target());
    QSignalSpy finished(job.get(), &StreamingDownload::finished);
    job->start();
    QTRY_VERIFY_WITH_TIMEOUT(entered.available() == 1, 20000);
    // The hung stick keeps no thread of the shared pool, which the drive looks
    // use: even a pool of one thread (a one-core machine) still runs them.
    QThreadPool& pool = *QThreadPool::globalInstance();
    const int threads = pool.maxThreadCount();
    // Lowered only once the worker hangs. If that worker occupied a pool thread, the one place
    // would be taken and the small task below could not start.
    pool.setMaxThreadCount(1);
    QSemaphore looked;
    pool.start([&looked] { looked.release(); });
    const bool lookRan = looked.tryAcquire(1, 10000);
    // Restored before the check, because a failing QVERIFY would leave the whole process with a
    // pool of one thread.
    pool.setMaxThreadCount(threads);
    QVERIFY(lookRan);
    job->cancel();
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).value<Result>(), Result::Cancelled);
    job.reset();
    // Let go only after the cancel has been checked, which shows that cancel() did not wait for
    // the stick.
    release.release();
    QVERIFY(net::waitForDetachedWorkers(20000));
    QCOMPARE(entries(folder()), QStringList{"firmware.bin"});
    QVERIFY(readAllOrMissing(target()) == old);
}

void TestStreamingDownload::hungStickEndsAtTheStallLimit_data() {
    QTest::addColumn<bool>("hasOld");
    QTest::addColumn<StickStep>("step");
    QTest::newRow("comparing") << true << StickStep::Comparing;
    // With no old file there is nothing to copy, so the first write the hook sees is of bytes
    // received from the network.
    QTest::newRow("writing a new file") << false << StickStep::Writing;
}

// A stick that takes nothing while reading waits for it ends the download once the
// stall limit has passed, with its own message; the old file stays as it was.
void TestStreamingDownload::hungStickEndsAtTheStallLimit() {
    QFETCH(bool, hasOld);
    QFETCH(StickStep, step);
    const QByteArray body = allByteValues(12 * 1024 * 1024);
    const QByteArray old = withOtherEnd(body);
    if (hasOld) {
        QVERIFY(writeOld(target(), old));
    }
    QSemaphore release;
    // The hook would hold the stick for 20 s, far longer than the limit of 500 ms, so it is the
    // limit that ends the download.
    onFirstStickAccess(step, [&] { release.tryAcquire(1, 20000); });
    m_server.serve("/file.bin", body);
    StreamingDownload job(m_server.url("/file.bin"), DownType::Firmware, target());
    job.setStickStallTimeoutMs(500);
    QSignalSpy finished(&job, &StreamingDownload::finished);
    job.start();
    QVERIFY(finished.wait(20000));
    QCOMPARE(job.result(), Result::WriteFailed);
    // The message names the limit that was set: 500 ms appear as 0.5 s.
    QCOMPARE(job.errorText(), QString("Der USB-Stick hat 0.5 s lang keine Daten angenommen."));
    release.release();
    QVERIFY(net::waitForDetachedWorkers(20000));
    // Without an old file the folder must end up empty, with no part file and no unfinished
    // target.
    QCOMPARE(entries(folder()), hasOld ? QStringList{"firmware.bin"} : QStringList{});
    QVERIFY(!hasOld || readAllOrMissing(target()) == old);
}

// The file on the stick shrinks before its equal beginning is copied: the download
// fails with its own message instead of storing a file with a hole.
void TestStreamingDownload::beginningThatCannotBeCopiedFails() {
    const QByteArray body = allByteValues(8 * 1024 * 1024);
    QVERIFY(writeOld(target(), withOtherEnd(body)));
    const QByteArray nativeTarget = QFile::encodeName(target());
    // -1 until the hook has run, then the result of truncate(). The check for 0 below proves that
    // the file really shrank.
    std::atomic<int> truncated{-1};
    onFirstStickAccess(StickStep::Writing,
                       [&] { truncated = ::truncate(nativeTarget.constData(), 1024 * 1024); });
    m_server.serve("/file.bin", body);
    StreamingDownload job(m_server.url("/file.bin"), DownType::Firmware, target());
    QSignalSpy finished(&job, &StreamingDownload::finished);
    job.start();
    QVERIFY(finished.wait(20000));
    QCOMPARE(truncated.load(), 0);
    QCOMPARE(job.result(), Result::WriteFailed);
    QCOMPARE(job.errorText(),
             QString("Der unveränderte Anfang der Datei konnte nicht übernommen werden."));
    QVERIFY(net::waitForDetachedWorkers(20000));
    // Only the names are compared here, since the test itself has shortened the target.
    QCOMPARE(entries(folder()), QStringList{"firmware.bin"});
}

void TestStreamingDownload::slowStick_data() {
    QTest::addColumn<QString>("tmpfsSize"); // "": the test's folder
    QTest::addColumn<bool>("identical");    // the stick already holds the file
    QTest::addColumn<Result>("result");
    QTest::newRow("room enough") << QString() << false << Result::Written;
    // 24 MiB cannot fit into 6, so the space runs out while the network is being held back.
    QTest::newRow("fills up on the way")
        << QStringLiteral("size=6m") << false << Result::WriteFailed;
    QTest::newRow("identical file compared") << QString() << true << Result::Unchanged;
}

// A stick slower than the network, written or compared: the window's loop runs on, the
// download waits in the network instead of in memory, and the pauses count as no
// silence of the server.
void TestStreamingDownload::slowStick() {
    QFETCH(QString, tmpfsSize);
    QFETCH(bool, identical);
    QFETCH(Result, result);
    QString stick = folder();
    // Filled only in the row that names a size. It lives to the end of the function, so the stick
    // stays mounted for all checks.
    std::optional<mountsandbox::Tmpfs> mount;
    if (!tmpfsSize.isEmpty()) {
        if (!mountsandbox::unavailableReason().isEmpty()) {
            QSKIP(qPrintable("needs a small tmpfs: " + mountsandbox::unavailableReason()));
        }
        stick = m_dir->filePath(QStringLiteral("stick"));
        QVERIFY(QDir().mkpath(stick));
        mount.emplace(stick, tmpfsSize);
        QVERIFY2(mount->isMounted(), qPrintable(mount->error()));
    }
    const QString file = stick + QStringLiteral("/firmware.bin");
    constexpr qint64 kSize = 24 * 1024 * 1024;
    // At this pace the 24 MiB take about 4 s, long enough for the network to run ahead and be held
    // back repeatedly.
    constexpr qint64 kStickBytesPerSecond = 6 * 1024 * 1024;
    QByteArray body(kSize, '\0');
    QRandomGenerator(11).fillRange(reinterpret_cast<quint32*>(body.data()), kSize / 4);
    m_server.serve("/big.bin", body);
    if (identical) {
        QVERIFY(writeOld(file, body));
    }
    std::atomic<qint64> written{0}; // or compared
    const auto slowly = [&](qint64 offset, qint64 length) {
        // Sleeps as long as a stick of that speed would need: 512 KiB at 6 MiB a second take a
        // twelfth of a second, or 83333 microseconds.
        QThread::usleep(std::uint64_t(length * 1000000 / kStickBytesPerSecond));
        // The end of the range just handled. It is atomic because the hook sets it while the
        // progress handler reads it on the caller's thread.
        written = offset + length;
    };
    // Both hooks are set, though a row mainly uses one: without an old file the stick is written,
    // and with an identical one it is only read.
    net::PartFile::setWriteHookForTesting(slowly);
    net::SameContentCheck::setReadHookForTesting(slowly);

    StreamingDownload job(m_server.url("/big.bin"), DownType::Firmware, file);
    // Each pause for the stick lasts longer than this.
    job.setStallTimeoutMs(250);
    qint64 mostAhead = 0;
    // Measures how many received bytes the stick has not taken yet, and keeps the highest value.
    connect(&job, &StreamingDownload::progress, this,
            [&](qint64 received, qint64) { mostAhead = std::max(mostAhead, received - written); });
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&] { ++ticks; });
    QSignalSpy finished(&job, &StreamingDownload::finished);
    QElapsedTimer clock;
    clock.start();
    ticker.start(20);
    job.start();
    QVERIFY(finished.wait(60000));
    const qint64 elapsed = clock.elapsed();
    if (result == Result::Unchanged) {
        QCOMPARE(job.result(), Result::Unchanged);
        QVERIFY(readAllOrMissing(file) == body);
        QCOMPARE(QFileInfo(file).lastModified().toUTC(), kOldTime);
    } else if (result == Result::Written) {
        QVERIFY2(job.result() == Result::Written, qPrintable(job.errorText()));
        QVERIFY(readAllOrMissing(file) == body);
    } else {
        QCOMPARE(job.result(), Result::WriteFailed);
        QCOMPARE(job.osError(), ENOSPC);
        QCOMPARE(entries(stick), QStringList{});
    }
    // The stick set the pace, and no more than the writer's two megabytes and a turn
    // waited for it.
    QVERIFY2(mostAhead > 3 * 512 * 1024, qPrintable(QString::number(mostAhead)));
    // The pair of bounds: more than 1.5 MiB waiting shows that the network did run ahead, and less
    // than 3 MiB that it was held back and the body did not pile up in memory.
    QVERIFY2(mostAhead < 3 * 1024 * 1024, qPrintable(QString::number(mostAhead)));
    // At one tick per 20 ms, 4000 ms allow 200 ticks. A quarter of them, here 50, is enough, so a
    // busy machine passes while a blocked loop does not.
    QVERIFY2(ticks > elapsed / 20 / 4,
             qPrintable(QStringLiteral("%1 ticks in %2 ms").arg(ticks).arg(elapsed)));
}

// Written out instead of using a QTest main macro, which would create the application object
// before anything else could run.
int main(int argc, char** argv) {
    // Before Qt starts any thread: a mount namespace can only be entered alone.
    const QString mountProblem = mountsandbox::enter();
    QCoreApplication app(argc, argv);
    // A failure to set up the mounts does not end the run. The tests that need one ask
    // unavailableReason() themselves and skip or use permissions instead.
    if (!mountProblem.isEmpty()) {
        qInfo("mount tests will be skipped: %s", qPrintable(mountProblem));
    }
    TestStreamingDownload test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_download_stream.moc"
