#include "support/mountsandbox.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>

#include <poll.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 kMiB = 1024 * 1024;
constexpr qint64 kGiB = 1024 * kMiB;
constexpr qint64 kTiB = 1024 * kGiB;
// The smallest size in steps of a MiB that makes a FAT32 with 32 KiB clusters.
constexpr qint64 kImageSize = 2 * kGiB + kMiB;
constexpr int kNotValidFat32 = 3;
constexpr int kNotTheConfirmedDisk = 4;

struct Result {
    int exitCode = -1;
    QString out;
    QString err;
};

QString formatterPath() {
    return QDir(qEnvironmentVariable("ORVANTA_PROGRAM_DIR"))
        .filePath(QStringLiteral("fat32format"));
}

Result run(const QString& program, const QStringList& arguments, const QByteArray& input = {}) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(10000)) {
        return {-1, {}, QStringLiteral("did not start: ") + program};
    }
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(120000);
    const int code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return {code, QString::fromLocal8Bit(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError())};
}

Result format(const QString& device, const QByteArray& answer = "y\n",
              const QString& option = QStringLiteral("-c64"), const QStringList& expect = {}) {
    return run(formatterPath(), QStringList{option} + expect + QStringList{device}, answer);
}

QString describe(const Result& r) {
    return QStringLiteral("exit %1\nstdout:\n%2\nstderr:\n%3").arg(r.exitCode).arg(r.out, r.err);
}

// A sparse image with a recognisable first megabyte, so "untouched" can be told.
bool makeImage(const QString& path, qint64 size = kImageSize) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    QByteArray pattern(int(std::min(size, kMiB)), '\0');
    for (int i = 0; i < pattern.size(); ++i) {
        pattern[i] = char(i * 7 + 3);
    }
    return file.write(pattern) == pattern.size() && file.resize(size);
}

// Of the first 64 MiB, where every format writes, and of the size; whole
// for the smaller images.
QByteArray checksum(const QString& path) {
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    hash.addData(QByteArray::number(file.size()));
    for (qint64 left = 64 * kMiB; left > 0;) {
        const QByteArray part = file.read(std::min(left, kMiB));
        if (part.isEmpty()) {
            break;
        }
        hash.addData(part);
        left -= part.size();
    }
    return hash.result();
}

// What fsck.fat says of a freshly made filesystem: clean, FAT32 by its
// entries and its cluster count, with the clusters and sectors asked for.
void verifyCleanFat32(const QString& image, int sectorsPerCluster, int sectorSize = 512) {
    const Result fsck = run(QStringLiteral("/usr/sbin/fsck.fat"),
                            {QStringLiteral("-n"), QStringLiteral("-v"), image});
    QVERIFY2(fsck.exitCode == 0, qPrintable(describe(fsck)));
    QVERIFY2(fsck.out.contains(QStringLiteral("32 bit entries")), qPrintable(describe(fsck)));
    const QRegularExpressionMatch clusters =
        QRegularExpression(QStringLiteral("(\\d+) data clusters")).match(fsck.out);
    QVERIFY2(clusters.hasMatch(), qPrintable(describe(fsck)));
    const qint64 count = clusters.captured(1).toLongLong();
    QVERIFY2(count >= 65525 && count <= 268435445, qPrintable(describe(fsck)));
    QVERIFY2(fsck.out.contains(
                 QStringLiteral("%1 bytes per cluster").arg(sectorsPerCluster * sectorSize)),
             qPrintable(describe(fsck)));
    QVERIFY2(fsck.out.contains(QStringLiteral("%1 bytes per logical sector").arg(sectorSize)),
             qPrintable(describe(fsck)));
}

bool isFat(const QString& image) {
    QFile file(image);
    return file.open(QIODevice::ReadOnly) && file.read(90).mid(82, 5) == "FAT32";
}

// A loop device over a file or device, detached when it goes.
struct Loop {
    QString node;
    QString error;

    explicit Loop(const QString& backing, const QStringList& options = {}) {
        const Result attach =
            run(QStringLiteral("/usr/sbin/losetup"),
                options + QStringList{QStringLiteral("-f"), QStringLiteral("--show"), backing});
        if (attach.exitCode == 0) {
            node = attach.out.trimmed();
        } else {
            error = attach.err.trimmed();
        }
    }
    ~Loop() { detach(); }
    Loop(const Loop&) = delete;
    Loop& operator=(const Loop&) = delete;

    void detach() {
        if (!node.isEmpty()) {
            run(QStringLiteral("/usr/sbin/losetup"), {QStringLiteral("-d"), node});
            node.clear();
        }
    }
    bool attached() const { return !node.isEmpty(); }
};

bool isMounted(const QString& target) {
    QFile mounts(QStringLiteral("/proc/self/mountinfo"));
    return mounts.open(QIODevice::ReadOnly) &&
           QString::fromLocal8Bit(mounts.readAll())
               .contains(QLatin1Char(' ') + target + QLatin1Char(' '));
}

// A folder for a mount point below /srv, /media or /mnt, on a tmpfs of the
// namespace so that the machine's own folders stay as they are. Empty with a
// reason in skip when the parent does not exist here.
QString makeMountPoint(const QString& target, std::optional<mountsandbox::Tmpfs>& parentMount,
                       QString& skip) {
    const QString parent = QFileInfo(target).path();
    if (parent != u"/") {
        if (!QFileInfo(parent).isDir()) {
            skip = parent + QStringLiteral(" does not exist here");
            return {};
        }
        if (!parentMount.emplace(parent, QStringLiteral("size=1m")).isMounted()) {
            skip = parentMount->error();
            return {};
        }
    }
    if (!QDir().mkpath(target)) {
        skip = QStringLiteral("cannot make ") + target;
        return {};
    }
    return target;
}

// Renames a prepared symlink over a path, at the first time the file there
// is opened, which inotify tells.
class SwapOnFirstOpen {
public:
    SwapOnFirstOpen(const QString& watched, const QString& link, const QString& over)
        : m_link(link.toLocal8Bit()), m_over(over.toLocal8Bit()) {
        m_inotify = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (m_inotify < 0 ||
            inotify_add_watch(m_inotify, watched.toLocal8Bit().constData(), IN_OPEN) < 0) {
            return;
        }
        m_thread = std::thread([this] { waitAndSwap(); });
    }
    ~SwapOnFirstOpen() {
        m_stop = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
        if (m_inotify >= 0) {
            close(m_inotify);
        }
    }
    SwapOnFirstOpen(const SwapOnFirstOpen&) = delete;
    SwapOnFirstOpen& operator=(const SwapOnFirstOpen&) = delete;

    bool watching() const { return m_thread.joinable(); }
    bool swapped() const { return m_swapped; }

private:
    void waitAndSwap() {
        pollfd watch{m_inotify, POLLIN, 0};
        while (!m_stop) {
            if (poll(&watch, 1, 50) <= 0) {
                continue;
            }
            alignas(inotify_event) char events[4096];
            if (read(m_inotify, events, sizeof events) > 0) {
                m_swapped = std::rename(m_link.constData(), m_over.constData()) == 0;
                return;
            }
        }
    }

    QByteArray m_link;
    QByteArray m_over;
    int m_inotify = -1;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_swapped{false};
};

} // namespace

class TestFat32Format : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void formatsImage_data();
    void formatsImage();
    void formatsThroughSymlink();
    void anythingButYesKeepsImage_data();
    void anythingButYesKeepsImage();
    void badArguments_data();
    void badArguments();
    void refusesWhatIsNoDisk_data();
    void refusesWhatIsNoDisk();
    void refusesWholeDiskWithPartitionTable_data();
    void refusesWholeDiskWithPartitionTable();
    void keepsClusterBytesOnLargeSectors();
    void clusterCounts_data();
    void clusterCounts();
    void pathSwappedAfterTheChecks_data();
    void pathSwappedAfterTheChecks();
    void refusesAnotherDiskThanConfirmed_data();
    void refusesAnotherDiskThanConfirmed();
    void mountedDevices_data();
    void mountedDevices();
    void loopStackedOnTheTarget_data();
    void loopStackedOnTheTarget();

private:
    QTemporaryDir dir_;
};

void TestFat32Format::initTestCase() {
    QVERIFY2(QFileInfo(formatterPath()).isExecutable(), qPrintable(formatterPath()));
    QVERIFY(dir_.isValid());
}

void TestFat32Format::formatsImage_data() {
    QTest::addColumn<QString>("option");
    QTest::addColumn<int>("sectorsPerCluster");
    QTest::newRow("-c64") << QStringLiteral("-c64") << 64;
    QTest::newRow("-c8") << QStringLiteral("-c8") << 8;
}

void TestFat32Format::formatsImage() {
    QFETCH(QString, option);
    QFETCH(int, sectorsPerCluster);
    const QString image = dir_.filePath(QStringLiteral("disk.img"));
    QVERIFY(makeImage(image));
    const Result r = format(image, "y\n", option);
    QVERIFY2(r.exitCode == 0, qPrintable(describe(r)));
    QVERIFY2(r.out.contains(QStringLiteral("Done")), qPrintable(describe(r)));
    QVERIFY(r.err.contains(QStringLiteral("Proceed? [y/n]")));
    verifyCleanFat32(image, sectorsPerCluster);
}

void TestFat32Format::formatsThroughSymlink() {
    const QString image = dir_.filePath(QStringLiteral("linked.img"));
    const QString link = dir_.filePath(QStringLiteral("sdx1"));
    QVERIFY(makeImage(image));
    QFile::remove(link);
    QVERIFY(QFile::link(image, link));
    const Result r = format(link);
    QVERIFY2(r.exitCode == 0 && r.out.contains(QStringLiteral("Done")), qPrintable(describe(r)));
    QVERIFY(QFileInfo(link).isSymLink());
    verifyCleanFat32(image, 64);
}

void TestFat32Format::anythingButYesKeepsImage_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("n") << QByteArray("n\n");
    QTest::newRow("no answer at all") << QByteArray();
    QTest::newRow("empty line") << QByteArray("\n");
    QTest::newRow("yes") << QByteArray("yes\n");
    QTest::newRow("upper case Y") << QByteArray("Y\n");
    QTest::newRow("y after a blank") << QByteArray(" y\n");
}

void TestFat32Format::anythingButYesKeepsImage() {
    QFETCH(QByteArray, answer);
    const QString image = dir_.filePath(QStringLiteral("keep.img"));
    QVERIFY(makeImage(image));
    const QByteArray before = checksum(image);
    const Result r = format(image, answer);
    QVERIFY2(r.exitCode != 0, qPrintable(describe(r)));
    QVERIFY(!r.out.contains(QStringLiteral("Done")));
    QCOMPARE(checksum(image), before);
}

void TestFat32Format::badArguments_data() {
    QTest::addColumn<QStringList>("arguments");
    const QString image = QStringLiteral("IMAGE");
    QTest::newRow("none") << QStringList{};
    QTest::newRow("option only") << QStringList{QStringLiteral("-c64")};
    QTest::newRow("device only") << QStringList{image};
    QTest::newRow("swapped") << QStringList{image, QStringLiteral("-c64")};
    QTest::newRow("-c0") << QStringList{QStringLiteral("-c0"), image};
    QTest::newRow("-c3") << QStringList{QStringLiteral("-c3"), image};
    QTest::newRow("-c256") << QStringList{QStringLiteral("-c256"), image};
    QTest::newRow("-c-64") << QStringList{QStringLiteral("-c-64"), image};
    QTest::newRow("-c") << QStringList{QStringLiteral("-c"), image};
    QTest::newRow("-c64x") << QStringList{QStringLiteral("-c64x"), image};
    QTest::newRow("-c 64") << QStringList{QStringLiteral("-c"), QStringLiteral("64"), image};
    QTest::newRow("-s64") << QStringList{QStringLiteral("-s64"), image};
    QTest::newRow("extra argument") << QStringList{QStringLiteral("-c64"), image, image};
    QTest::newRow("empty device") << QStringList{QStringLiteral("-c64"), QString()};
    QTest::newRow("size not a number")
        << QStringList{QStringLiteral("-c64"), QStringLiteral("--expect-size=2G"), image};
    QTest::newRow("size given twice")
        << QStringList{QStringLiteral("-c64"), QStringLiteral("--expect-size=1"),
                       QStringLiteral("--expect-size=1"), image};
    QTest::newRow("empty device number")
        << QStringList{QStringLiteral("-c64"), QStringLiteral("--expect-device="), image};
    QTest::newRow("expectation behind the device")
        << QStringList{QStringLiteral("-c64"), image, QStringLiteral("--expect-size=1")};
    QTest::newRow("unknown option")
        << QStringList{QStringLiteral("-c64"), QStringLiteral("--force"), image};
}

void TestFat32Format::badArguments() {
    QFETCH(QStringList, arguments);
    const QString image = dir_.filePath(QStringLiteral("args.img"));
    QVERIFY(makeImage(image, 64 * kMiB));
    const QByteArray before = checksum(image);
    arguments.replaceInStrings(QStringLiteral("IMAGE"), image);
    const Result r = run(formatterPath(), arguments, "y\n");
    QVERIFY2(r.exitCode != 0, qPrintable(describe(r)));
    QVERIFY(!r.out.contains(QStringLiteral("Done")));
    QVERIFY(r.err.contains(QStringLiteral("usage:")));
    QCOMPARE(checksum(image), before);
}

void TestFat32Format::refusesWhatIsNoDisk_data() {
    QTest::addColumn<QString>("device");
    QTest::newRow("character device") << QStringLiteral("/dev/null");
    QTest::newRow("directory") << QStringLiteral("DIR");
    QTest::newRow("missing") << QStringLiteral("DIR/missing.img");
}

void TestFat32Format::refusesWhatIsNoDisk() {
    QFETCH(QString, device);
    device.replace(QStringLiteral("DIR"), dir_.path());
    const Result r = format(device);
    QVERIFY2(r.exitCode != 0, qPrintable(describe(r)));
    QVERIFY(!r.out.contains(QStringLiteral("Done")));
    QVERIFY(!r.err.contains(QStringLiteral("Proceed?")));
    QVERIFY(QFileInfo(QStringLiteral("/dev/null")).exists());
}

void TestFat32Format::refusesWholeDiskWithPartitionTable_data() {
    QTest::addColumn<int>("offset");
    QTest::addColumn<QByteArray>("bytes");
    // One FAT32 partition of the MBR, from sector 2048 on.
    QByteArray mbr(512, '\0');
    mbr[446 + 4] = char(0x0c);
    mbr[446 + 8] = char(0x00);
    mbr[446 + 9] = char(0x08);
    mbr[446 + 13] = char(0x02);
    mbr[510] = char(0x55);
    mbr[511] = char(0xaa);
    QTest::newRow("MBR") << 0 << mbr;
    QTest::newRow("GPT") << 512 << QByteArray("EFI PART");
}

void TestFat32Format::refusesWholeDiskWithPartitionTable() {
    QFETCH(int, offset);
    QFETCH(QByteArray, bytes);
    const QString image = dir_.filePath(QStringLiteral("partitioned.img"));
    QVERIFY(makeImage(image));
    {
        QFile file(image);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.seek(offset));
        QCOMPARE(file.write(bytes), bytes.size());
    }
    const QByteArray before = checksum(image);
    const Result r = format(image);
    QVERIFY2(r.exitCode != 0, qPrintable(describe(r)));
    QVERIFY2(r.err.contains(QStringLiteral("partition table")), qPrintable(describe(r)));
    QVERIFY(!r.err.contains(QStringLiteral("Proceed?")));
    QCOMPARE(checksum(image), before);
}

void TestFat32Format::keepsClusterBytesOnLargeSectors() {
    if (geteuid() != 0) {
        QSKIP("attaching loop devices needs root");
    }
    const QString image = dir_.filePath(QStringLiteral("4k.img"));
    QVERIFY(makeImage(image));
    const Result attach = run(QStringLiteral("/usr/sbin/losetup"),
                              {QStringLiteral("-f"), QStringLiteral("--show"), QStringLiteral("-b"),
                               QStringLiteral("4096"), image});
    if (attach.exitCode != 0) {
        QSKIP(qPrintable(QStringLiteral("no loop device with 4096-byte sectors: ") +
                         attach.err.trimmed()));
    }
    const QString loop = attach.out.trimmed();
    const Result r = format(loop);
    run(QStringLiteral("/usr/sbin/losetup"), {QStringLiteral("-d"), loop});
    QVERIFY2(r.exitCode == 0 && r.out.contains(QStringLiteral("Done")), qPrintable(describe(r)));
    verifyCleanFat32(image, 8, 4096);
}

// Mounting happens in a private mount namespace, so nothing it mounts is seen
// outside.
void TestFat32Format::mountedDevices_data() {
    QTest::addColumn<QString>("mountPoint");   // "" for a private folder below /tmp
    QTest::addColumn<bool>("readOnly");        // the loop device refuses writes
    QTest::addColumn<bool>("formatImageFile"); // the file behind the loop device, not the device
    QTest::addColumn<QString>("refusal");      // "" when it is unmounted and formatted

    const QString system = QStringLiteral("system filesystem");
    QTest::newRow("loop device on /home") << QStringLiteral("/home") << false << false << system;
    QTest::newRow("loop device on /boot") << QStringLiteral("/boot") << false << false << system;
    QTest::newRow("image behind a loop device on /home")
        << QStringLiteral("/home") << false << true << system;
    QTest::newRow("loop device on /var/x") << QStringLiteral("/var/x") << false << false << system;
    QTest::newRow("loop device on /srv") << QStringLiteral("/srv") << false << false << system;
    QTest::newRow("loop device on a private folder") << QString() << false << false << system;
    QTest::newRow("loop device on /media/x: unmounted and formatted")
        << QStringLiteral("/media/x") << false << false << QString();
    QTest::newRow("loop device on /mnt/x: unmounted and formatted")
        << QStringLiteral("/mnt/x") << false << false << QString();
    QTest::newRow("read-only loop device on /media/x: refused while still mounted")
        << QStringLiteral("/media/x") << true << false << QStringLiteral("cannot be written");
}

void TestFat32Format::mountedDevices() {
    QFETCH(QString, mountPoint);
    QFETCH(bool, readOnly);
    QFETCH(bool, formatImageFile);
    QFETCH(QString, refusal);

    ORVANTA_IN_PRIVATE_MOUNTS();

    if (geteuid() != 0) {
        QSKIP("attaching loop devices needs root");
    }
    const QString mkfsExt2 = QStringLiteral("/usr/sbin/mkfs.ext2");
    if (!QFileInfo(mkfsExt2).isExecutable()) {
        QSKIP("no mkfs.ext2 to make a mountable filesystem");
    }
    QTemporaryDir work;
    const QString image = work.filePath(QStringLiteral("mounted.img"));
    QVERIFY(makeImage(image));
    QCOMPARE(run(mkfsExt2, {QStringLiteral("-q"), QStringLiteral("-F"), image}).exitCode, 0);
    Loop loop(image, readOnly ? QStringList{QStringLiteral("-r")} : QStringList{});
    if (!loop.attached()) {
        QSKIP(qPrintable(QStringLiteral("no loop device: ") + loop.error));
    }
    std::optional<mountsandbox::Tmpfs> parentMount;
    QString target = work.filePath(QStringLiteral("mnt"));
    if (!mountPoint.isEmpty()) {
        QString skip;
        target = makeMountPoint(mountPoint, parentMount, skip);
        if (target.isEmpty()) {
            QSKIP(qPrintable(skip));
        }
    }
    QVERIFY(QDir().mkpath(target));
    if (mount(loop.node.toLocal8Bit().constData(), target.toLocal8Bit().constData(), "ext2",
              readOnly ? MS_RDONLY : 0, nullptr) != 0) {
        QSKIP(qPrintable(QStringLiteral("cannot mount: ") +
                         QString::fromLocal8Bit(std::strerror(errno))));
    }
    const mountsandbox::UnmountGuard unmount(target);
    QVERIFY(isMounted(target));

    const Result r = format(formatImageFile ? image : loop.node);
    if (!refusal.isEmpty()) {
        QVERIFY2(r.exitCode != 0, qPrintable(describe(r)));
        QVERIFY(!r.out.contains(QStringLiteral("Done")));
        QVERIFY2(r.err.contains(refusal), qPrintable(describe(r)));
        QVERIFY(!r.err.contains(QStringLiteral("Proceed?")));
        QVERIFY(!isFat(image));
        // Nothing was unmounted for a disk that is not formatted.
        QVERIFY2(isMounted(target), qPrintable(describe(r)));
    } else {
        QVERIFY2(r.exitCode == 0 && r.out.contains(QStringLiteral("Done")),
                 qPrintable(describe(r)));
        QVERIFY2(r.err.contains(QStringLiteral("Unmount ") + target), qPrintable(describe(r)));
        QVERIFY(!isMounted(target));
        loop.detach();
        verifyCleanFat32(image, 64);
    }
}

// A loop device whose backing device is the target, or the target's image,
// is written through when the target is formatted: refused whether the loop
// is mounted or not, and nothing is unmounted.
void TestFat32Format::loopStackedOnTheTarget_data() {
    QTest::addColumn<QString>("mountPoint"); // of the upper loop; "" for none
    QTest::addColumn<bool>("formatImage");   // the image under both, not the lower loop
    QTest::addColumn<QString>("refusal");
    const QString stacked = QStringLiteral("stacked on it");
    QTest::newRow("upper loop mounted on /srv/other")
        << QStringLiteral("/srv/other") << false << QStringLiteral("system filesystem /srv/other");
    QTest::newRow("upper loop mounted on /media/x")
        << QStringLiteral("/media/x") << false << stacked;
    QTest::newRow("upper loop not mounted") << QString() << false << stacked;
    QTest::newRow("image under two loops, none mounted") << QString() << true << stacked;
}

void TestFat32Format::loopStackedOnTheTarget() {
    QFETCH(QString, mountPoint);
    QFETCH(bool, formatImage);
    QFETCH(QString, refusal);
    ORVANTA_IN_PRIVATE_MOUNTS();
    if (geteuid() != 0) {
        QSKIP("attaching loop devices needs root");
    }
    QTemporaryDir work;
    const QString image = work.filePath(QStringLiteral("lower.img"));
    QVERIFY(makeImage(image));
    Loop lower(image);
    if (!lower.attached()) {
        QSKIP(qPrintable(QStringLiteral("no loop device: ") + lower.error));
    }
    Loop upper(lower.node);
    QVERIFY2(upper.attached(), qPrintable(upper.error));
    std::optional<mountsandbox::Tmpfs> parentMount;
    std::optional<mountsandbox::UnmountGuard> unmount;
    if (!mountPoint.isEmpty()) {
        QCOMPARE(run(QStringLiteral("/usr/sbin/mkfs.ext2"),
                     {QStringLiteral("-q"), QStringLiteral("-F"), upper.node})
                     .exitCode,
                 0);
        QString skip;
        const QString target = makeMountPoint(mountPoint, parentMount, skip);
        if (target.isEmpty()) {
            QSKIP(qPrintable(skip));
        }
        QCOMPARE(mount(upper.node.toLocal8Bit().constData(), target.toLocal8Bit().constData(),
                       "ext2", 0, nullptr),
                 0);
        unmount.emplace(target);
    }
    const QByteArray before = checksum(image);

    const Result r = format(formatImage ? image : lower.node);
    QVERIFY2(r.exitCode != 0, qPrintable(describe(r)));
    QVERIFY(!r.out.contains(QStringLiteral("Done")));
    QVERIFY2(r.err.contains(refusal), qPrintable(describe(r)));
    QVERIFY(!r.err.contains(QStringLiteral("Proceed?")));
    if (!mountPoint.isEmpty()) {
        QVERIFY2(isMounted(mountPoint), qPrintable(describe(r)));
    }
    QCOMPARE(checksum(image), before);
}

// Every size is refused with its reason before the question, or formatted
// to a FAT32 whose cluster count is in range; from 2 TiB on (with 512-byte
// sectors) the addressable sectors are used and the output says so.
void TestFat32Format::clusterCounts_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("refusal"); // "" when formatted
    QTest::addColumn<bool>("beyondAddressable");
    const QString tooSmall = QStringLiteral("too small for FAT32 with 32 KiB clusters");
    const QString c64 = QStringLiteral("-c64");
    QTest::newRow("1 MiB") << kMiB << c64 << tooSmall << false;
    QTest::newRow("1 GiB") << kGiB << c64 << tooSmall << false;
    QTest::newRow("2 GiB - 1 sector") << 2 * kGiB - 512 << c64 << tooSmall << false;
    QTest::newRow("2 GiB") << 2 * kGiB << c64 << tooSmall << false;
    QTest::newRow("2 GiB + 1 MiB") << 2 * kGiB + kMiB << c64 << QString() << false;
    QTest::newRow("2 TiB") << 2 * kTiB << c64 << QString() << true;
    QTest::newRow("2 TiB + 1 MiB") << 2 * kTiB + kMiB << c64 << QString() << true;
    QTest::newRow("2 TiB, 512-byte clusters")
        << 2 * kTiB << QStringLiteral("-c1")
        << QStringLiteral("too large for FAT32 with 512-byte clusters") << true;
}

void TestFat32Format::clusterCounts() {
    QFETCH(qint64, size);
    QFETCH(QString, option);
    QFETCH(QString, refusal);
    QFETCH(bool, beyondAddressable);
    const QString image = dir_.filePath(QStringLiteral("sized.img"));
    if (!makeImage(image, size)) {
        QFile::remove(image);
        QSKIP("the temporary folder's file system holds no sparse file of this size");
    }
    struct Remove {
        QString path;
        ~Remove() { QFile::remove(path); }
    } remove{image};
    const QByteArray before = checksum(image);
    const Result r = format(image, "y\n", option);
    if (!refusal.isEmpty()) {
        QVERIFY2(r.exitCode == kNotValidFat32, qPrintable(describe(r)));
        QVERIFY2(r.err.contains(refusal), qPrintable(describe(r)));
        QVERIFY(!r.err.contains(QStringLiteral("Proceed?")));
        QCOMPARE(checksum(image), before);
        return;
    }
    QVERIFY2(r.exitCode == 0 && r.out.contains(QStringLiteral("Done")), qPrintable(describe(r)));
    QCOMPARE(r.err.contains(QStringLiteral("FAT32 addresses only the first 4294967295 sectors")),
             beyondAddressable);
    verifyCleanFat32(image, option.mid(2).toInt());
}

// The device is checked and formatted as it was opened: a name pointed at
// another disk in between changes nothing, and that disk stays as it was.
void TestFat32Format::pathSwappedAfterTheChecks_data() {
    QTest::addColumn<bool>("atFirstOpen"); // else while the question is open
    QTest::newRow("when the formatter opens it") << true;
    QTest::newRow("while the question is open") << false;
}

void TestFat32Format::pathSwappedAfterTheChecks() {
    QFETCH(bool, atFirstOpen);
    QTemporaryDir work;
    const QString device = work.filePath(QStringLiteral("disk.img"));
    const QString confirmed = work.filePath(QStringLiteral("confirmed.img")); // the same file
    const QString other = work.filePath(QStringLiteral("other.img"));
    const QString link = work.filePath(QStringLiteral("swap.lnk"));
    QVERIFY(makeImage(device));
    QCOMPARE(::link(qPrintable(device), qPrintable(confirmed)), 0);
    QVERIFY(makeImage(other));
    const QByteArray otherBefore = checksum(other);
    QVERIFY(QFile::link(other, link));

    std::unique_ptr<SwapOnFirstOpen> swap;
    if (atFirstOpen) {
        swap = std::make_unique<SwapOnFirstOpen>(device, link, device);
        QVERIFY(swap->watching());
    }
    QProcess formatter;
    formatter.start(formatterPath(), {QStringLiteral("-c64"), device});
    QVERIFY(formatter.waitForStarted(10000));
    QByteArray errors;
    QVERIFY(QTest::qWaitFor(
        [&] {
            formatter.waitForReadyRead(50);
            errors += formatter.readAllStandardError();
            return errors.contains("Proceed?") || formatter.state() == QProcess::NotRunning;
        },
        60000));
    if (atFirstOpen) {
        QVERIFY2(swap->swapped(), errors.constData());
    } else {
        QCOMPARE(std::rename(qPrintable(link), qPrintable(device)), 0);
    }
    QVERIFY(QFileInfo(device).isSymLink());
    formatter.write("y\n");
    formatter.closeWriteChannel();
    QVERIFY(formatter.waitForFinished(120000));
    const Result r{formatter.exitCode(), QString::fromLocal8Bit(formatter.readAllStandardOutput()),
                   QString::fromLocal8Bit(errors + formatter.readAllStandardError())};
    QVERIFY2(r.exitCode == 0 && r.out.contains(QStringLiteral("Done")), qPrintable(describe(r)));
    QCOMPARE(checksum(other), otherBefore);
    verifyCleanFat32(confirmed, 64);
}

// The wizard names the disk it showed; a disk of another size or device
// number at that node is not formatted, and says why with its own status.
void TestFat32Format::refusesAnotherDiskThanConfirmed_data() {
    QTest::addColumn<bool>("onLoop");      // a loop device over the image, else the image
    QTest::addColumn<qint64>("sizeDelta"); // added to the real size
    QTest::addColumn<int>("deviceDelta");  // added to the real device number; -1: none given
    QTest::addColumn<int>("exitCode");
    QTest::newRow("image, its size") << false << qint64(0) << -1 << 0;
    QTest::newRow("image, another size") << false << qint64(512) << -1 << kNotTheConfirmedDisk;
    QTest::newRow("image, a device number") << false << qint64(0) << 0 << kNotTheConfirmedDisk;
    QTest::newRow("loop, its size and number") << true << qint64(0) << 0 << 0;
    QTest::newRow("loop, another size") << true << -kMiB << 0 << kNotTheConfirmedDisk;
    QTest::newRow("loop, another device") << true << qint64(0) << 1 << kNotTheConfirmedDisk;
}

void TestFat32Format::refusesAnotherDiskThanConfirmed() {
    QFETCH(bool, onLoop);
    QFETCH(qint64, sizeDelta);
    QFETCH(int, deviceDelta);
    QFETCH(int, exitCode);
    QTemporaryDir work;
    const QString image = work.filePath(QStringLiteral("confirmed.img"));
    QVERIFY(makeImage(image));
    std::unique_ptr<Loop> loop;
    QString device = image;
    quint64 number = 0;
    if (onLoop) {
        if (geteuid() != 0) {
            QSKIP("attaching loop devices needs root");
        }
        loop = std::make_unique<Loop>(image);
        if (!loop->attached()) {
            QSKIP(qPrintable(QStringLiteral("no loop device: ") + loop->error));
        }
        device = loop->node;
        struct stat st {};
        QCOMPARE(stat(qPrintable(device), &st), 0);
        number = st.st_rdev;
    }
    QStringList expect{QStringLiteral("--expect-size=%1").arg(kImageSize + sizeDelta)};
    if (deviceDelta >= 0) {
        expect << QStringLiteral("--expect-device=%1").arg(number + quint64(deviceDelta));
    }
    const QByteArray before = checksum(image);
    const Result r = format(device, "y\n", QStringLiteral("-c64"), expect);
    QVERIFY2(r.exitCode == exitCode, qPrintable(describe(r)));
    if (exitCode != 0) {
        QVERIFY2(r.err.contains(QStringLiteral("confirmed")), qPrintable(describe(r)));
        QVERIFY(!r.err.contains(QStringLiteral("Proceed?")));
        QCOMPARE(checksum(image), before);
    } else {
        QVERIFY(r.out.contains(QStringLiteral("Done")));
        loop.reset();
        verifyCleanFat32(image, 64);
    }
}

QTEST_GUILESS_MAIN(TestFat32Format)
#include "test_fat32format.moc"
