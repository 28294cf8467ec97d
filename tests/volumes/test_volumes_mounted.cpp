// The services on the machine's own root, with real mounts made in a private
// mount namespace so that nothing reaches the machine's mount table.

#include "support/volumes.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr int kCannotMount = 77;

struct Probe {
    QMap<QString, QString> values;
    QString skipReason; // set when this machine cannot make the mount
};

Probe parse(const QByteArray& output) {
    Probe probe;
    for (const QByteArray& line : output.split('\n')) {
        const int equals = line.indexOf('=');
        if (equals > 0)
            probe.values.insert(QString::fromUtf8(line.left(equals)),
                                QString::fromUtf8(line.mid(equals + 1)));
    }
    return probe;
}

// Root may enter a mount namespace directly; others only inside a user namespace.
Probe runInNamespace(const QStringList& probeArgs) {
    QString lastError = "unshare is not installed";
    for (const QStringList& unshare : {QStringList{"-m", "--propagation", "private"},
                                       QStringList{"-r", "-m", "--propagation", "private"}}) {
        QProcess process;
        process.start("unshare", unshare + QStringList{VOLUMES_NS_PROBE} + probeArgs);
        if (!process.waitForFinished(60000))
            continue;
        const QByteArray errors = process.readAllStandardError();
        Probe probe = parse(process.readAllStandardOutput());
        if (!probe.values.contains("probe")) {
            lastError = "unshare: " + QString::fromUtf8(errors).trimmed();
            continue; // the namespace itself was refused
        }
        if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == kCannotMount) {
            lastError = QString::fromUtf8(errors).trimmed();
            continue;
        }
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            probe.values.insert("failure", QString::fromUtf8(errors));
        return probe;
    }
    Probe skipped;
    skipped.skipReason = "mounting is not allowed here (" + lastError + ")";
    return skipped;
}

} // namespace

class TestVolumesMounted : public QObject {
    Q_OBJECT

private slots:
    void tmpfsGivesExactFigures();
    void loopMountedImage();
};

void TestVolumesMounted::tmpfsGivesExactFigures() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString mountPoint = dir.filePath("RAM DISK");
    QVERIFY(QDir().mkpath(mountPoint));

    const Probe probe = runInNamespace({"tmpfs", mountPoint});
    if (!probe.skipReason.isEmpty())
        QSKIP(qPrintable(probe.skipReason));
    QVERIFY2(!probe.values.contains("failure"), qPrintable(probe.values.value("failure")));
    QCOMPARE(probe.values.value("total"), QString::number(8 * 1024 * 1024));
    QCOMPARE(probe.values.value("free"), QString::number(8 * 1024 * 1024));
    QCOMPARE(probe.values.value("freeAfter"), QString::number(7 * 1024 * 1024));
    // A tmpfs holds files but is no drive.
    QCOMPARE(probe.values.value("listed"), QString("0"));
    QCOMPARE(probe.values.value("type"), QString::number(int(volumes::DriveType::NoRootDir)));
}

// An ext4 image on a loop device: the real mount table (with the blank in the
// mount point escaped), the real sysfs and libblkid on the device node.
void TestVolumesMounted::loopMountedImage() {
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

    const Probe probe = runInNamespace({"loop", image, mountPoint});
    if (!probe.skipReason.isEmpty())
        QSKIP(qPrintable(probe.skipReason));
    QVERIFY2(!probe.values.contains("failure"), qPrintable(probe.values.value("failure")));
    QCOMPARE(probe.values.value("listed"), QString("1"));
    // Loop devices are never offered as a stick or as a disk to format.
    QCOMPARE(probe.values.value("type"), QString::number(int(volumes::DriveType::Unknown)));
    QCOMPARE(probe.values.value("label"), QString("Sicherung"));
    QCOMPARE(probe.values.value("fileSystem"), QString("ext4"));
    // A mounted device is relabelled only through UDisks2, and success is claimed
    // only when the label really changed.
    const bool relabelled = probe.values.value("relabelled") == "1";
    QCOMPARE(probe.values.value("labelAfter"), QString(relabelled ? "Anders" : "Sicherung"));
}

QTEST_GUILESS_MAIN(TestVolumesMounted)
#include "test_volumes_mounted.moc"
