// The services on the machine's own root, with real mounts made in a private
// mount namespace so that nothing reaches the machine's mount table.

#include "support/mountsandbox.h"
#include "support/volumes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <string>

namespace {

bool listed(volumes::VolumeService& service, const std::string& root) {
    const std::vector<std::string> roots = service.driveRoots();
    return std::find(roots.begin(), roots.end(), root) != roots.end();
}

} // namespace

class TestVolumesMounted : public QObject {
    Q_OBJECT

private slots:
    void tmpfsGivesExactFigures();
    void loopMountedImage();
};

void TestVolumesMounted::tmpfsGivesExactFigures() {
    ORVANTA_IN_PRIVATE_MOUNTS();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString mountPoint = dir.filePath("RAM DISK");
    QVERIFY(QDir().mkpath(mountPoint));
    const mountsandbox::Tmpfs tmpfs(mountPoint, QStringLiteral("size=8m"));
    if (!tmpfs.isMounted()) {
        QSKIP(qPrintable("cannot mount a tmpfs: " + tmpfs.error()));
    }

    const auto service = volumes::makePlatformVolumes();
    const std::string root = QFile::encodeName(mountPoint).toStdString() + "/";
    const volumes::DiskSpace empty = service->diskSpace(root);
    QCOMPARE(empty.total, std::uint64_t(8 * 1024 * 1024));
    QCOMPARE(empty.free, std::uint64_t(8 * 1024 * 1024));
    QFile data(mountPoint + "/data");
    QVERIFY(data.open(QIODevice::WriteOnly));
    QCOMPARE(data.write(QByteArray(1024 * 1024, 'x')), 1024 * 1024);
    data.close();
    QCOMPARE(service->diskSpace(root).free, std::uint64_t(7 * 1024 * 1024));
    // A tmpfs holds files but is no drive.
    QVERIFY(!listed(*service, root));
    QCOMPARE(service->driveType(root), volumes::DriveType::NoRootDir);
}

// An ext4 image on a loop device: the real mount table (with the blank in the
// mount point escaped), the real sysfs and libblkid on the device node.
void TestVolumesMounted::loopMountedImage() {
    ORVANTA_IN_PRIVATE_MOUNTS();
    const QString mkfs = "/usr/sbin/mkfs.ext4";
    if (!QFileInfo(mkfs).isExecutable())
        QSKIP("mkfs.ext4 (e2fsprogs) is not installed");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString image = dir.filePath("disk.img");
    const QString mountPoint = dir.filePath("mnt point");
    QVERIFY(QDir().mkpath(mountPoint));
    QProcess format;
    format.start(mkfs, {"-q", "-F", "-L", "Sicherung", image, "8M"});
    QVERIFY(format.waitForFinished(60000));
    QCOMPARE(format.exitCode(), 0);

    QProcess mounter;
    mounter.setProcessChannelMode(QProcess::MergedChannels);
    mounter.start("/usr/bin/mount", {"-o", "loop", image, mountPoint});
    if (!mounter.waitForFinished() || mounter.exitStatus() != QProcess::NormalExit ||
        mounter.exitCode() != 0) {
        QSKIP(qPrintable("cannot mount the image through a loop device: " +
                         QString::fromLocal8Bit(mounter.readAll()).trimmed()));
    }
    const mountsandbox::UnmountGuard unmount(mountPoint);

    const auto service = volumes::makePlatformVolumes("/");
    const std::string root = QFile::encodeName(mountPoint).toStdString() + "/";
    QVERIFY(listed(*service, root));
    // Loop devices are never offered as a stick or as a disk to format.
    QCOMPARE(service->driveType(root), volumes::DriveType::Unknown);
    const volumes::VolumeInformation before = service->volumeInformation(root);
    QCOMPARE(QString::fromStdString(before.label), QString("Sicherung"));
    QCOMPARE(QString::fromStdString(before.fileSystem), QString("ext4"));
    // A mounted device is relabelled only through UDisks2, and success is claimed
    // only when the label really changed.
    const bool relabelled = service->setVolumeLabel(root, "Anders");
    QCOMPARE(QString::fromStdString(service->volumeInformation(root).label),
             QString(relabelled ? "Anders" : "Sicherung"));
}

QTEST_GUILESS_MAIN(TestVolumesMounted)
#include "test_volumes_mounted.moc"
