// Labels and file-system names read from real FAT images (mkfs.fat) that a
// fixture's mount table names as sources, and relabelling them with fatlabel.

#include "support/sysroot_fixture.h"
#include "support/testfiles.h"
#include "support/volumes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

namespace {

// Reads volume labels and file-system names out of FAT images that mkfs.fat has just formatted,
// and checks which label changes are accepted or refused. A test builds a fixture whose mount
// entry for device 8:17 names a source, puts an image file into the fixture, and then asks a
// volume service that looks at the fixture's sysroot. The image must exist before the service is
// asked, because the mount entry only names it.
const QString kMkfsFat = "/usr/sbin/mkfs.fat";
const QString kMountPoint = "/media/anna/STICK";
const QString kImage = "/images/stick.img";

// Formats a sparse image file; sizeKiB is mkfs.fat's block count.
bool makeFatImage(const QString& file, int fatBits, int sizeKiB, const QString& label) {
    // With -C mkfs.fat creates the file itself and so needs the block count at the end; 40960
    // blocks of 1 KiB make an image of 40 MiB.
    QStringList args = {"-C", "-F", QString::number(fatBits)};
    // Without -n mkfs.fat stores its placeholder for an unnamed volume, which the row without a
    // label expects to be read back as an empty string.
    if (!label.isEmpty())
        args << "-n" << label;
    args << file << QString::number(sizeKiB);
    QDir().mkpath(QFileInfo(file).path());
    QProcess mkfs;
    mkfs.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    mkfs.start(kMkfsFat, args);
    // waitForFinished also fails when the program could not be started, and the exit code means
    // something only after a normal exit, so all three are checked.
    return mkfs.waitForFinished() && mkfs.exitStatus() == QProcess::NormalExit &&
           mkfs.exitCode() == 0;
}

// A stick whose partition is "mounted" from an image file inside the fixture.
void buildStick(SysrootFixture& fixture, const QString& source = kImage) {
    fixture.addDisk("sdb", "8:16", true, 15633408, "Flash Disk");
    fixture.addPartition("sdb", "sdb1", "8:17", 15631360);
    // The mount is tied to the partition by 8:17, the same key the udev data uses. The source is a
    // path as seen inside the fixture; the file itself is left to the caller.
    fixture.addMount("8:17", kMountPoint, "vfat", source);
    fixture.addMount("0:25", "/run", "tmpfs", "tmpfs");
}

// Lets tests that need a formatted image skip instead of fail. relabelRefused does without it,
// since it writes its own blank file.
bool haveMkfsFat() {
    return QFileInfo(kMkfsFat).isExecutable();
}

} // namespace

class TestVolumesLabels : public QObject {
    Q_OBJECT

private slots:
    void labelAndTypeFromTheImage_data();
    void labelAndTypeFromTheImage();
    void udevWithoutVersionAsksTheImage_data();
    void udevWithoutVersionAsksTheImage();
    void relabelImage_data();
    void relabelImage();
    void relabelRefused_data();
    void relabelRefused();
};

void TestVolumesLabels::labelAndTypeFromTheImage_data() {
    QTest::addColumn<int>("fatBits");
    QTest::addColumn<int>("sizeKiB");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("fileSystem");

    QTest::newRow("FAT32") << 32 << 40960 << "ORVSTICK"
                           << "FAT32";
    // Only FAT32 is named with its width; FAT16 and FAT12 are both expected as plain FAT.
    QTest::newRow("FAT16") << 16 << 16384 << "SMALL"
                           << "FAT";
    QTest::newRow("FAT12") << 12 << 1440 << "FLOPPY"
                           << "FAT";
    QTest::newRow("FAT32 without a label") << 32 << 40960 << ""
                                           << "FAT32";
}

void TestVolumesLabels::labelAndTypeFromTheImage() {
    QFETCH(int, fatBits);
    QFETCH(int, sizeKiB);
    QFETCH(QString, label);
    QFETCH(QString, fileSystem);
    if (!haveMkfsFat())
        QSKIP("mkfs.fat (dosfstools) is not installed");

    SysrootFixture fixture;
    buildStick(fixture);
    // fixture.at turns the path from the mount table into the real path that mkfs.fat can write
    // to.
    QVERIFY(makeFatImage(fixture.at(kImage), fatBits, sizeKiB, label));

    const auto info = volumes::makePlatformVolumes(fixture.sysroot())
                          ->volumeInformation(fixture.root(kMountPoint));
    QCOMPARE(QString::fromStdString(info.label), label);
    QCOMPARE(QString::fromStdString(info.fileSystem), fileSystem);
}

void TestVolumesLabels::udevWithoutVersionAsksTheImage_data() {
    QTest::addColumn<int>("fatBits");
    QTest::addColumn<int>("sizeKiB");
    QTest::addColumn<QString>("fileSystem");

    QTest::newRow("FAT32 image") << 32 << 40960 << "FAT32";
    QTest::newRow("FAT16 image") << 16 << 16384 << "FAT";
}

void TestVolumesLabels::udevWithoutVersionAsksTheImage() {
    QFETCH(int, fatBits);
    QFETCH(int, sizeKiB);
    QFETCH(QString, fileSystem);
    if (!haveMkfsFat())
        QSKIP("mkfs.fat (dosfstools) is not installed");

    SysrootFixture fixture;
    buildStick(fixture);
    QVERIFY(makeFatImage(fixture.at(kImage), fatBits, sizeKiB, "INIMAGE"));
    // The doubled backslash puts the text \x20 into the udev data, which stands for a blank, so
    // the label must come out as FROM UDEV and not as the image's INIMAGE. The type vfat without
    // ID_FS_VERSION fits both FAT32 and FAT16, so only the image can settle the file system.
    fixture.addUdevData("8:17", {"ID_FS_TYPE=vfat", "ID_FS_LABEL_ENC=FROM\\x20UDEV"});

    const auto info = volumes::makePlatformVolumes(fixture.sysroot())
                          ->volumeInformation(fixture.root(kMountPoint));
    QCOMPARE(QString::fromStdString(info.label), QString("FROM UDEV"));
    QCOMPARE(QString::fromStdString(info.fileSystem), fileSystem);
}

void TestVolumesLabels::relabelImage_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("plain") << "NEUER" << true;
    QTest::newRow("blank inside") << "MY STICK" << true;
    QTest::newRow("leading dash is no option") << "-X" << true;
    QTest::newRow("shell characters are plain text") << "$(ID)&`X`" << true;
    // TWELVECHARSX has 12 characters, one more than a FAT label can hold.
    QTest::newRow("longer than 11 characters") << "TWELVECHARSX" << false;
    QTest::newRow("character FAT forbids") << "A;B" << false;
}

void TestVolumesLabels::relabelImage() {
    QFETCH(QString, label);
    QFETCH(bool, accepted);
    if (!haveMkfsFat())
        QSKIP("mkfs.fat (dosfstools) is not installed");

    SysrootFixture fixture;
    buildStick(fixture);
    QVERIFY(makeFatImage(fixture.at(kImage), 32, 40960, "ORVSTICK"));
    const auto service = volumes::makePlatformVolumes(fixture.sysroot());
    const std::string root = fixture.root(kMountPoint);

    QCOMPARE(service->setVolumeLabel(root, label.toStdString()), accepted);
    // The same service is asked again after the change, so a label remembered from before would
    // fail here. A refused label must leave ORVSTICK in place.
    const auto info = service->volumeInformation(root);
    QCOMPARE(QString::fromStdString(info.label), accepted ? label : QString("ORVSTICK"));
    QCOMPARE(QString::fromStdString(info.fileSystem), QString("FAT32"));
}

void TestVolumesLabels::relabelRefused_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("root");

    QTest::newRow("device that is not there") << "/dev/sdb1" << kMountPoint;
    QTest::newRow("image without a file system") << kImage << kMountPoint;
    QTest::newRow("tmpfs is no drive") << kImage << "/run";
    // This is the parent folder of the mount point, so a path merely close to a drive must not be
    // taken for it.
    QTest::newRow("folder that is no drive") << kImage << "/media/anna";
}

void TestVolumesLabels::relabelRefused() {
    QFETCH(QString, source);
    QFETCH(QString, root);

    SysrootFixture fixture;
    buildStick(fixture, source);
    const QByteArray blank(64 * 1024, '\0');
    // The 64 KiB of zeros are written for every row, also where the mount names a device, so that
    // the last check can show that a refusal changed no byte of the file.
    fixture.writeFile(kImage, blank);

    const auto service = volumes::makePlatformVolumes(fixture.sysroot());
    QVERIFY(!service->setVolumeLabel(fixture.root(root), "NEUER"));
    QCOMPARE(readAll(fixture.at(kImage)), blank);
}

QTEST_GUILESS_MAIN(TestVolumesLabels)
#include "test_volumes_labels.moc"
