// The services on the machine's own root, with real mounts made in a private
// mount namespace so that nothing reaches the machine's mount table.

#include "support/linux/mountlisting.h"
#include "support/mountsandbox.h"
#include "support/olderkernel.h"
#include "support/volumes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>
#include <string>
#include <sys/mount.h>
#include <utility>
#include <vector>

namespace {

// Asks the volume service about real mounts on the running system: a tmpfs, an ext4 image on a
// loop device, and an ext2 image that is mounted, moved, bound and unmounted in turn. Each test
// enters private mounts before it mounts anything, and skips where the system does not allow the
// mounts or loop devices it needs. The last test keeps one service through a chain of changes and
// compares it after each with a newly made one. Drive roots are written with a trailing slash
// throughout.
bool listed(volumes::VolumeService& service, const std::string& root) {
    const std::vector<std::string> roots = service.driveRoots();
    return std::find(roots.begin(), roots.end(), root) != roots.end();
}

// Succeeds only when the program ends normally with exit code 0 within 60 seconds. Standard output
// and errors are merged, so the output is either the result, such as the device name from losetup,
// or the reason for the failure.
bool run(const QString& program, const QStringList& arguments, QString* output = nullptr) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    const bool ok = process.waitForFinished(60000) &&
                    process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    // Filled in on failure too, because the caller puts this text into its skip message.
    if (output)
        *output = QString::fromLocal8Bit(process.readAll()).trimmed();
    return ok;
}

// The encoded names are temporaries that live until the end of the full expression, so their
// pointers hold for the whole mount call. The type may be null for a move, a bind or a remount,
// where the kernel ignores it.
bool sysMount(const QString& source, const QString& target, const char* type, unsigned long flags) {
    return ::mount(QFile::encodeName(source).constData(), QFile::encodeName(target).constData(),
                   type, flags, nullptr) == 0;
}

// Without flags the call fails while the mount is in use, so a step that returns true has really
// unmounted it; the cleanup detaches lazily instead.
bool sysUnmount(const QString& target) {
    return ::umount2(QFile::encodeName(target).constData(), 0) == 0;
}

// The drives below folder as roots relative to it, with their identities.
std::vector<std::pair<std::string, volumes::VolumeIdentity>>
drivesBelow(volumes::VolumeService& service, const QString& folder) {
    // The closing slash keeps out a neighbour whose name merely starts alike: below /tmp/x, the
    // root /tmp/x/A/ becomes A/, while /tmp/xy/A/ is not matched.
    const std::string prefix = QFile::encodeName(folder).toStdString() + "/";
    std::vector<std::pair<std::string, volumes::VolumeIdentity>> found;
    const volumes::DriveInventory inventory =
        service.takeInventory(volumes::InventoryParts::Drives);
    for (const volumes::Drive& drive : inventory.drives()) {
        if (drive.root.compare(0, prefix.size(), prefix) == 0)
            found.emplace_back(drive.root.substr(prefix.size()), drive.identity);
    }
    return found;
}

} // namespace

class TestVolumesMounted : public QObject {
    Q_OBJECT

private slots:
    void tmpfsGivesExactFigures();
    void loopMountedImage();
    void oneServiceFollowsEachChangeOfADiskMount_data();
    void oneServiceFollowsEachChangeOfADiskMount();
};

void TestVolumesMounted::tmpfsGivesExactFigures() {
    ORVANTA_IN_PRIVATE_MOUNTS();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The blank is deliberate, as the kernel writes it in the mount table as \040 and the service
    // has to turn it back.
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
    // Closing flushes what QFile still buffers; otherwise the free space could be read before the
    // whole megabyte has arrived.
    data.close();
    // 8 MiB less the 1 MiB just written leaves exactly 7 MiB, since the file fills whole pages and
    // tmpfs takes no blocks for its own bookkeeping.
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
    // -F lets mkfs.ext4 work on a plain file instead of a block device, and the size at the end
    // makes it create the file with 8 MiB.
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
    // Declared after dir and therefore destroyed first, so the image is unmounted before the
    // temporary folder is deleted, also when a check returns early.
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

void TestVolumesMounted::oneServiceFollowsEachChangeOfADiskMount_data() {
    QTest::addColumn<bool>("byId");
    QTest::newRow("mounts listed by ID") << true;
    QTest::newRow("a kernel without that: mountstats") << false;
}

// One service kept across the changes, as the hot-plug watcher keeps it, sees
// what a service made afresh sees, whether or not the change shows in the
// kernel's cheaper listing of the mounts.
void TestVolumesMounted::oneServiceFollowsEachChangeOfADiskMount() {
    ORVANTA_IN_PRIVATE_MOUNTS();
    QFETCH(bool, byId);
    if (byId && !volumes::detail::listMountIds())
        QSKIP("this kernel does not list mounts by ID");
    if (!byId) {
        // An empty string means that the refusal is in place; otherwise it holds the reason. The
        // next check makes sure that the listing by ID really fails, or this row would only repeat
        // the other one.
        const QString refused = refuseMountListingById();
        QVERIFY2(refused.isEmpty(), qPrintable(refused));
        QVERIFY(!volumes::detail::listMountIds());
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString image = dir.filePath("stick.img");
    QFile file(image);
    // resize gives the file its length of 8 MiB without writing data, and mke2fs takes the size of
    // the file system from it.
    QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(8 * 1024 * 1024));
    file.close();
    QVERIFY(run("/usr/sbin/mke2fs", {"-q", "-F", "-t", "ext2", image}));
    QString loop;
    if (!run("/usr/sbin/losetup", {"-f", "--show", image}, &loop))
        QSKIP(qPrintable("no loop device here: " + loop));
    const QString a = dir.filePath("A"), b = dir.filePath("B"), c = dir.filePath("C"),
                  d = dir.filePath("D"), e = dir.filePath("E");
    for (const QString& folder : {a, b, c, d, e})
        QVERIFY(QDir().mkpath(folder));
    // Runs before dir is deleted, on every way out of the test. Folders with nothing mounted just
    // make umount2 fail, which is ignored. The loop device is released last, since a mount would
    // still hold it.
    const auto cleanup = qScopeGuard([&] {
        for (const QString& folder : {a, b, c, d, e})
            ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
        run("/usr/sbin/losetup", {"-d", loop});
    });

    // One change with the drive roots expected after it, relative to the temporary folder and in
    // the order the service lists them; what names the step when a check fails.
    struct Step {
        const char* what;
        std::function<bool()> change;
        std::vector<std::string> roots;
    };
    // Each step starts from the mounts the one before has left, so they can't be reordered or
    // dropped singly: sub is made in the first step and bound to D later. The device is listed
    // once, with a whole mount going before a bound folder: D/ appears only after C is unmounted
    // and gives way again to A/. The second mount on C has to be read-only because the remount has
    // made the file system so, and the kernel refuses to mount it with both settings.
    const std::vector<Step> steps{
        {"mounted", [&] { return sysMount(loop, a, "ext2", 0) && QDir(a).mkdir("sub"); }, {"A/"}},
        {"an unrelated tmpfs beside it",
         [&] {
             return ::mount("tmpfs", QFile::encodeName(b).constData(), "tmpfs", 0, nullptr) == 0;
         },
         {"A/"}},
        {"moved", [&] { return sysMount(a, c, nullptr, MS_MOVE); }, {"C/"}},
        {"a folder of it bound elsewhere",
         [&] { return sysMount(c + "/sub", d, nullptr, MS_BIND); },
         {"C/"}},
        {"the whole mount gone, the bound folder left", [&] { return sysUnmount(c); }, {"D/"}},
        {"mounted whole again", [&] { return sysMount(loop, a, "ext2", 0); }, {"A/"}},
        {"unmounted and at once mounted again",
         [&] { return sysUnmount(a) && sysMount(loop, a, "ext2", 0); },
         {"A/"}},
        // Its mount ID taken by a tmpfs meanwhile, so that the new mount has another one.
        {"mounted again, with another mount ID",
         [&] {
             return sysUnmount(a) && sysMount("tmpfs", e, "tmpfs", 0) &&
                    sysMount(loop, a, "ext2", 0);
         },
         {"A/"}},
        {"remounted read-only",
         [&] { return sysMount(loop, a, nullptr, MS_REMOUNT | MS_RDONLY); },
         {"A/"}},
        {"mounted a second time", [&] { return sysMount(loop, c, "ext2", MS_RDONLY); }, {"A/"}},
        {"the first mount gone", [&] { return sysUnmount(a); }, {"C/"}},
        {"all unmounted", [&] { return sysUnmount(c) && sysUnmount(d); }, {}},
    };
    // Made before the first change, so that it has to notice every step by itself.
    const auto kept = volumes::makePlatformVolumes("/");
    QVERIFY(drivesBelow(*kept, dir.path()).empty());
    for (const Step& step : steps) {
        QVERIFY2(step.change(), step.what);
        // Made after the change and so without any earlier state, which makes it the measure for
        // the kept service. The comparison covers the identities as well as the roots.
        const auto fresh = drivesBelow(*volumes::makePlatformVolumes("/"), dir.path());
        std::vector<std::string> roots;
        for (const auto& drive : fresh)
            roots.push_back(drive.first);
        // Checked against the fixed list first, because two services that are wrong in the same
        // way would still agree with each other.
        QVERIFY2(roots == step.roots, step.what);
        // Twice: the second look finds nothing changed since the first.
        QVERIFY2(drivesBelow(*kept, dir.path()) == fresh, step.what);
        QVERIFY2(drivesBelow(*kept, dir.path()) == fresh, step.what);
    }
}

QTEST_GUILESS_MAIN(TestVolumesMounted)
#include "test_volumes_mounted.moc"
