#include "support/mountsandbox.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <optional>

#include <sys/mount.h>
#include <unistd.h>

namespace {

constexpr qint64 kImageSize = 64 * 1024 * 1024;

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
              const QString& option = QStringLiteral("-c64")) {
    return run(formatterPath(), {option, device}, answer);
}

QString describe(const Result& r) {
    return QStringLiteral("exit %1\nstdout:\n%2\nstderr:\n%3").arg(r.exitCode).arg(r.out, r.err);
}

// A sparse image with a recognisable first megabyte, so "untouched" can be told.
bool makeImage(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    QByteArray pattern(1024 * 1024, '\0');
    for (int i = 0; i < pattern.size(); ++i) {
        pattern[i] = char(i * 7 + 3);
    }
    return file.write(pattern) == pattern.size() && file.resize(kImageSize);
}

QByteArray checksum(const QString& path) {
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file)) {
        return {};
    }
    return hash.result();
}

// What fsck.fat and minfo say of a freshly made filesystem.
void verifyCleanFat32(const QString& image, int sectorsPerCluster, int sectorSize = 512) {
    const Result fsck = run(QStringLiteral("/usr/sbin/fsck.fat"), {QStringLiteral("-n"), image});
    QVERIFY2(fsck.exitCode == 0, qPrintable(describe(fsck)));
    const Result info = run(QStringLiteral("minfo"), {QStringLiteral("-i"), image});
    QVERIFY2(info.exitCode == 0, qPrintable(describe(info)));
    QVERIFY2(info.out.contains(QStringLiteral("disk type=\"FAT32")), qPrintable(info.out));
    const QRegularExpression cluster(QStringLiteral("cluster size: (\\d+) sectors"));
    const QRegularExpressionMatch match = cluster.match(info.out);
    QVERIFY2(match.hasMatch(), qPrintable(info.out));
    QCOMPARE(match.captured(1).toInt(), sectorsPerCluster);
    QVERIFY2(info.out.contains(QStringLiteral("sector size: %1 bytes").arg(sectorSize)),
             qPrintable(info.out));
}

bool isFat(const QString& image) {
    QFile file(image);
    return file.open(QIODevice::ReadOnly) && file.read(90).mid(82, 5) == "FAT32";
}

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
    void mountedDevices_data();
    void mountedDevices();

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
}

void TestFat32Format::badArguments() {
    QFETCH(QStringList, arguments);
    const QString image = dir_.filePath(QStringLiteral("args.img"));
    QVERIFY(makeImage(image));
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
    QStringList losetup{QStringLiteral("-f"), QStringLiteral("--show"), image};
    if (readOnly) {
        losetup.prepend(QStringLiteral("-r"));
    }
    const Result attach = run(QStringLiteral("/usr/sbin/losetup"), losetup);
    if (attach.exitCode != 0) {
        QSKIP(qPrintable(QStringLiteral("no loop device: ") + attach.err.trimmed()));
    }
    const QString loop = attach.out.trimmed();
    struct Detach {
        QString loop;
        ~Detach() { run(QStringLiteral("/usr/sbin/losetup"), {QStringLiteral("-d"), loop}); }
    } detach{loop};

    QString target = mountPoint;
    if (target.isEmpty()) {
        target = work.filePath(QStringLiteral("mnt"));
        QVERIFY(QDir().mkpath(target));
    }
    // A folder below /var, /media or /mnt is made on a tmpfs of this
    // namespace, so the machine's own folders stay as they are.
    const QString parent = QFileInfo(target).path();
    std::optional<mountsandbox::Tmpfs> parentMount;
    if (!mountPoint.isEmpty() && parent != u"/") {
        if (!QFileInfo(parent).isDir()) {
            QSKIP(qPrintable(parent + QStringLiteral(" does not exist here")));
        }
        QVERIFY2(parentMount.emplace(parent, QStringLiteral("size=1m")).isMounted(),
                 qPrintable(parentMount->error()));
        QVERIFY(QDir().mkpath(target));
    }
    if (!QFileInfo(target).isDir()) {
        QSKIP(qPrintable(target + QStringLiteral(" does not exist here")));
    }
    if (mount(loop.toLocal8Bit().constData(), target.toLocal8Bit().constData(), "ext2",
              readOnly ? MS_RDONLY : 0, nullptr) != 0) {
        QSKIP(qPrintable(QStringLiteral("cannot mount: ") +
                         QString::fromLocal8Bit(std::strerror(errno))));
    }
    const mountsandbox::UnmountGuard unmount(target);
    const auto mounted = [&] {
        QFile mounts(QStringLiteral("/proc/self/mountinfo"));
        return mounts.open(QIODevice::ReadOnly) &&
               QString::fromLocal8Bit(mounts.readAll())
                   .contains(QLatin1Char(' ') + target + QLatin1Char(' '));
    };
    QVERIFY(mounted());

    const Result r = format(formatImageFile ? image : loop);
    if (!refusal.isEmpty()) {
        QVERIFY2(r.exitCode != 0, qPrintable(describe(r)));
        QVERIFY(!r.out.contains(QStringLiteral("Done")));
        QVERIFY2(r.err.contains(refusal), qPrintable(describe(r)));
        QVERIFY(!r.err.contains(QStringLiteral("Proceed?")));
        QVERIFY(!isFat(image));
        // Nothing was unmounted for a disk that is not formatted.
        QVERIFY2(mounted(), qPrintable(describe(r)));
    } else {
        QVERIFY2(r.exitCode == 0 && r.out.contains(QStringLiteral("Done")),
                 qPrintable(describe(r)));
        QVERIFY2(r.err.contains(QStringLiteral("Unmount ") + target), qPrintable(describe(r)));
        QVERIFY(!mounted());
        run(QStringLiteral("/usr/sbin/losetup"), {QStringLiteral("-d"), loop});
        verifyCleanFat32(image, 64);
    }
}

QTEST_GUILESS_MAIN(TestFat32Format)
#include "test_fat32format.moc"
