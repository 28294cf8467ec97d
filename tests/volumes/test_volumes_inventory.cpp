// Drive roots, types, udev labels and the fixed drives, read from fixture trees
// that look like a machine's /proc, /sys and /run/udev.

#include "support/overridablevolumes.h"
#include "support/sysroot_fixture.h"
#include "support/testfiles.h"
#include "support/volumes.h"

#include <QFile>
#include <QTest>

using volumes::DriveType;

// QTest keeps the values of a data column by meta type, so addColumn and QFETCH need this for the
// enum. It has to stand outside any namespace.
Q_DECLARE_METATYPE(DriveType)

namespace {

// Lets QCOMPARE print the first differing entry as text. The order is kept, so a list in the wrong
// order fails as well.
QStringList toList(const std::vector<std::string>& texts) {
    QStringList list;
    for (const std::string& text : texts)
        list << QString::fromStdString(text);
    return list;
}

// A desktop with a system disk, a stick (mounted twice), a USB hard disk, a card
// reader, a snap, a zram disk, a DVD and the usual pseudo file systems.
void buildDesktop(SysrootFixture& fixture) {
    // The flag after the device number is the removable one, and the number after it counts
    // sectors of 512 bytes. The model is padded with blanks on purpose; readers have to trim it.
    fixture.addDisk("sda", "8:0", false, 976773168, "Samsung SSD 860   ");
    fixture.addPartition("sda", "sda1", "8:1", 2097152);
    fixture.addPartition("sda", "sda2", "8:2", 974673920);
    fixture.addDisk("sdb", "8:16", true, 15633408, "Flash Disk");
    fixture.addPartition("sdb", "sdb1", "8:17", 15631360);
    // Has no partitions and is mounted as a whole disk below, with the removable flag unset
    // although it is a USB disk.
    fixture.addDisk("sdc", "8:32", false, 1953458176, "Elements 25A2");
    fixture.addDisk("sdd", "8:48", true, 62333952);
    fixture.addDisk("loop0", "7:0", false, 113000);
    fixture.addDisk("zram0", "252:0", false, 8388608);
    fixture.addDisk("sr0", "11:0", true, 2097152);

    // The order of these mounts is part of the data: the drive roots are expected in it, and of
    // the two mounts of 8:17 the first is the one that counts.
    fixture.addMount("8:1", "/", "ext4", "/dev/sda1");
    fixture.addMount("0:22", "/proc", "proc", "proc");
    fixture.addMount("0:23", "/sys", "sysfs", "sysfs");
    fixture.addMount("0:25", "/run", "tmpfs", "tmpfs");
    fixture.addMount("8:2", "/home", "ext4", "/dev/sda2");
    fixture.addMount("8:17", "/media/anna/MY STICK", "vfat", "/dev/sdb1");
    fixture.addMount("0:41", "/var/lib/docker/overlay2/merged", "overlay", "overlay");
    fixture.addMount("8:32", "/media/anna/Backup", "ext4", "/dev/sdc");
    fixture.addMount("8:17", "/mnt/again", "vfat", "/dev/sdb1");
    fixture.addMount("8:48", "/media/anna/CARD", "exfat", "/dev/sdd");
    fixture.addMount("7:0", "/snap/core/1", "squashfs", "/dev/loop0");
    fixture.addMount("252:0", "/var/cache/z", "ext4", "/dev/zram0");
    fixture.addMount("11:0", "/media/anna/DVD", "iso9660", "/dev/sr0");
}

} // namespace

// Every test builds its own fixture tree, so devices and mounts added in one cannot reach another.
// Those that need a whole machine call buildDesktop; the rest add just the disks their case turns
// on.
class TestVolumesInventory : public QObject {
    Q_OBJECT

private slots:
    void driveRootsFollowTheMountTable();
    void driveType_data();
    void driveType();
    void oneInventoryAnswersAsThePerRootServices();
    void bindMountsOfOneDiskAreOneDrive();
    void manyDrivesAreAllListed();
    void missingMountTableGivesNoDrives();
    void volumeInformation_data();
    void volumeInformation();
    void diskSpaceOfAFolder();
    void fixedDrivesAreThePartitionsOfFixedDisks();
    void fixedDriveDetails_data();
    void fixedDriveDetails();
};

// Of the thirteen mounts in buildDesktop eight remain, in table order. Proc, sysfs, tmpfs and
// overlay have no disk behind them, and /mnt/again repeats the stick already mounted at MY STICK.
void TestVolumesInventory::driveRootsFollowTheMountTable() {
    SysrootFixture fixture;
    buildDesktop(fixture);
    // The snap's loop device is in this list even though driveType calls it Unknown: being a root
    // and having a usable type are separate answers.
    const std::vector<std::string> expected = {
        fixture.root("/"),
        fixture.root("/home"),
        fixture.root("/media/anna/MY STICK"),
        fixture.root("/media/anna/Backup"),
        fixture.root("/media/anna/CARD"),
        fixture.root("/snap/core/1"),
        fixture.root("/var/cache/z"),
        fixture.root("/media/anna/DVD"),
    };
    QCOMPARE(toList(volumes::makePlatformVolumes(fixture.sysroot())->driveRoots()),
             toList(expected));
    // A system root ending in a slash must give the same paths, without a doubled separator.
    QCOMPARE(toList(volumes::makePlatformVolumes(fixture.sysroot() + "/")->driveRoots()),
             toList(expected));
}

// NoRootDir stands for a path that is no drive root, Unknown for a root whose device is passed
// over. The rows keep the two apart, and callers may rely on the difference.
void TestVolumesInventory::driveType_data() {
    QTest::addColumn<QString>("root");
    QTest::addColumn<DriveType>("expected");

    QTest::newRow("system partition") << "/" << DriveType::Fixed;
    QTest::newRow("second partition") << "/home/" << DriveType::Fixed;
    QTest::newRow("stick partition, blank in the name")
        << "/media/anna/MY STICK/" << DriveType::Removable;
    // The same stick as the row before; a trailing separator must make no difference to the
    // lookup.
    QTest::newRow("root without the separator") << "/media/anna/MY STICK" << DriveType::Removable;
    // The type follows the kernel's removable flag, which is unset for sdc, and not the way the
    // disk is connected.
    QTest::newRow("USB hard disk is fixed") << "/media/anna/Backup/" << DriveType::Fixed;
    QTest::newRow("unpartitioned removable medium") << "/media/anna/CARD/" << DriveType::Removable;
    QTest::newRow("loop device is passed over") << "/snap/core/1/" << DriveType::Unknown;
    QTest::newRow("zram") << "/var/cache/z/" << DriveType::RamDisk;
    // sr0 has the removable flag set just like the stick, so the flag alone cannot decide; the
    // kind of device has to be checked first.
    QTest::newRow("optical drive is no stick") << "/media/anna/DVD/" << DriveType::CdRom;
    QTest::newRow("tmpfs") << "/run/" << DriveType::NoRootDir;
    QTest::newRow("proc") << "/proc/" << DriveType::NoRootDir;
    QTest::newRow("overlay") << "/var/lib/docker/overlay2/merged/" << DriveType::NoRootDir;
    // The device is the stick's, but its root is the earlier mount, so asking by this path finds
    // no drive.
    QTest::newRow("second mount of the stick") << "/mnt/again/" << DriveType::NoRootDir;
    QTest::newRow("folder that is no mount point") << "/media/anna/" << DriveType::NoRootDir;
    QTest::newRow("missing folder") << "/media/nobody/" << DriveType::NoRootDir;
}

void TestVolumesInventory::driveType() {
    QFETCH(QString, root);
    QFETCH(DriveType, expected);
    SysrootFixture fixture;
    buildDesktop(fixture);
    const auto service = volumes::makePlatformVolumes(fixture.sysroot());
    // The root is looked up below the fixture's folder, since the service answers with paths that
    // include its system root.
    QCOMPARE(service->driveType(fixture.at(root).toStdString()), expected);
    // The snapshot gives the same answer.
    const volumes::DriveInventory inventory = service->takeInventory();
    const volumes::Drive* drive = inventory.find(fixture.at(root).toStdString());
    // The inventory has no entry for a path that is no root, so a null result is read as
    // NoRootDir. The loop device does have an entry, and its Unknown comes from there.
    QCOMPARE(drive ? drive->type : DriveType::NoRootDir, expected);
}

// Takes one snapshot from the platform service and one put together from the single calls for each
// root, then compares them drive by drive. It guards against the two ways of answering drifting
// apart.
void TestVolumesInventory::oneInventoryAnswersAsThePerRootServices() {
    SysrootFixture fixture;
    buildDesktop(fixture);
    fixture.addUdevData("8:17",
                        {"ID_FS_TYPE=vfat", "ID_FS_VERSION=FAT32", "ID_FS_LABEL_ENC=MY\\x20STICK"});
    const auto service = volumes::makePlatformVolumes(fixture.sysroot());
    // What a backend without its own inventory gets from the per-root services.
    OverridableVolumes perRoot(*service);
    // Replaces the ready-made inventory by the one gathered call by call. The callback refers to
    // perRoot itself, which is fine as long as the object stays where it is.
    perRoot.onTakeInventory = [&](volumes::InventoryParts parts) {
        return perRoot.gatheredInventory(parts);
    };
    perRoot.onMountedVolume = [&](const std::string& root) {
        return perRoot.plainMountedVolume(root);
    };
    perRoot.onSetVolumeLabel = [](const std::string&, const std::string&) {
        return false;
    };
    const volumes::DriveInventory one = service->takeInventory();
    const volumes::DriveInventory gathered = perRoot.takeInventory();
    // Equal lists of roots also mean equal counts, so walking through the drives of one below
    // leaves none of gathered unchecked.
    QCOMPARE(toList(one.roots()), toList(gathered.roots()));
    for (const volumes::Drive& drive : one.drives()) {
        const volumes::Drive* other = gathered.find(drive.root);
        QVERIFY(other);
        QCOMPARE(other->type, drive.type);
        // Only the total is compared. The free space of the real file system under the fixture can
        // change between the two snapshots.
        QCOMPARE(other->space.total, drive.space.total);
        QCOMPARE(QString::fromStdString(other->volume.label),
                 QString::fromStdString(drive.volume.label));
        QCOMPARE(QString::fromStdString(other->volume.fileSystem),
                 QString::fromStdString(drive.volume.fileSystem));
    }
    // A fixed value as well, since two snapshots that both lost the label would still agree with
    // each other. The \x20 from udev has to arrive as a blank.
    QCOMPARE(one.find(fixture.root("/media/anna/MY STICK"))->volume.label, std::string("MY STICK"));
    // Must hold before the loop, which uses one index for both lists.
    QCOMPARE(one.fixedDrives().size(), gathered.fixedDrives().size());
    for (std::size_t i = 0; i < one.fixedDrives().size(); ++i) {
        QCOMPARE(one.fixedDrives()[i].drive, gathered.fixedDrives()[i].drive);
        QCOMPARE(one.fixedDrives()[i].details.sizeBytes,
                 gathered.fixedDrives()[i].details.sizeBytes);
    }
}

// One partition is mounted 1002 times: a bound folder first, then the whole stick, then 1000 more
// mounts of it. The result has to be a single drive at the first whole mount.
void TestVolumesInventory::bindMountsOfOneDiskAreOneDrive() {
    SysrootFixture fixture;
    fixture.addDisk("sda", "8:0", false, 1000000);
    fixture.addPartition("sda", "sda1", "8:1", 999000);
    // 2048 sectors are 1 MiB, so the disk has 64 MiB and its partition 63.
    fixture.addDisk("sdb", "8:16", true, 2048 * 64);
    fixture.addPartition("sdb", "sdb1", "8:17", 2048 * 63);
    fixture.addMount("8:1", "/", "ext4", "/dev/sda1");
    // A folder of the stick bound before the stick itself shows up whole.
    QByteArray table = readAll(fixture.at("/proc/self/mountinfo"));
    // The fourth field is the folder of the device that is mounted. Here it is /Firmware, so this
    // mount shows only part of the stick and must give way to the next line, where the field is a
    // plain slash.
    table += "30 20 8:17 /Firmware /mnt/firmware rw - vfat /dev/sdb1 rw\n";
    table += "31 20 8:17 / /media/anna/STICK rw - vfat /dev/sdb1 rw\n";
    // Prefixing the number with a 4 makes the mount IDs 40 to 4999, each used once and clear of 30
    // and 31 above.
    for (int i = 0; i < 1000; ++i)
        table += QByteArray("4") + QByteArray::number(i) + " 20 8:17 / /srv/bind/" +
                 QByteArray::number(i) + " rw - vfat /dev/sdb1 rw\n";
    fixture.writeFile("/proc/self/mountinfo", table);
    const auto service = volumes::makePlatformVolumes(fixture.sysroot());
    const volumes::DriveInventory inventory = service->takeInventory();
    QCOMPARE(toList(inventory.roots()),
             toList({fixture.root("/"), fixture.root("/media/anna/STICK")}));
    // The result of find is used without a check because the comparison before has shown that the
    // root is listed.
    QCOMPARE(inventory.find(fixture.root("/media/anna/STICK"))->type, DriveType::Removable);
    QVERIFY(!inventory.find(fixture.root("/srv/bind/7")));
}

// Thirty unpartitioned sticks next to the system disk give 31 roots, all expected in table order.
// It would show a fixed limit on the number of drives or a repeat check that mixes up neighbouring
// device numbers such as 259:1 and 259:11.
void TestVolumesInventory::manyDrivesAreAllListed() {
    SysrootFixture fixture;
    fixture.addDisk("sda", "8:0", false, 1000000);
    fixture.addPartition("sda", "sda1", "8:1", 999000);
    fixture.addMount("8:1", "/", "ext4", "/dev/sda1");
    std::vector<std::string> expected = {fixture.root("/")};
    for (int i = 0; i < 30; ++i) {
        const QString disk = QString("stick%1").arg(i);
        const QString devno = QString("259:%1").arg(i);
        fixture.addDisk(disk, devno, true, 2000000);
        fixture.addMount(devno, QString("/media/anna/STICK %1").arg(i), "vfat", "/dev/" + disk);
        expected.push_back(fixture.root(QString("/media/anna/STICK %1").arg(i)));
    }
    const auto service = volumes::makePlatformVolumes(fixture.sysroot());
    QCOMPARE(toList(service->driveRoots()), toList(expected));
    // Starts at 1 because entry 0 is the system disk, which is fixed.
    for (std::size_t i = 1; i < expected.size(); ++i)
        QCOMPARE(service->driveType(expected[i]), DriveType::Removable);
}

// An empty folder as system root has no mount table at all. The services then answer with empty
// lists, NoRootDir and empty texts, and must not fall back to the tables of the machine running
// the test.
void TestVolumesInventory::missingMountTableGivesNoDrives() {
    QTemporaryDir empty;
    QVERIFY(empty.isValid());
    const auto service = volumes::makePlatformVolumes(empty.path().toStdString());
    QVERIFY(service->driveRoots().empty());
    QVERIFY(service->fixedDrives().empty());
    QCOMPARE(service->driveType("/"), DriveType::NoRootDir);
    QCOMPARE(QString::fromStdString(service->volumeInformation("/").fileSystem), QString());

    // The machine's own root is no drive of a fixture.
    SysrootFixture fixture;
    buildDesktop(fixture);
    // A plain slash lies outside the fixture's folder, so it must not match the fixture's own root
    // mount.
    QCOMPARE(volumes::makePlatformVolumes(fixture.sysroot())->driveType("/"), DriveType::NoRootDir);
}

void TestVolumesInventory::volumeInformation_data() {
    QTest::addColumn<QStringList>("udev");
    QTest::addColumn<QString>("mountType");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("fileSystem");

    // udev replaces the blank by an underscore in ID_FS_LABEL and keeps it as \x20 in
    // ID_FS_LABEL_ENC, so the encoded key has to win when both are there.
    QTest::newRow("FAT32, blank in the label")
        << QStringList{"ID_FS_TYPE=vfat", "ID_FS_VERSION=FAT32", "ID_FS_LABEL=MY_STICK",
                       "ID_FS_LABEL_ENC=MY\\x20STICK"}
        << "vfat"
        << "MY STICK"
        << "FAT32";
    QTest::newRow("FAT16 shows as FAT")
        << QStringList{"ID_FS_TYPE=vfat", "ID_FS_VERSION=FAT16", "ID_FS_LABEL_ENC=SMALL"} << "vfat"
        << "SMALL"
        << "FAT";
    QTest::newRow("FAT12 shows as FAT")
        << QStringList{"ID_FS_TYPE=vfat", "ID_FS_VERSION=FAT12", "ID_FS_LABEL_ENC=FLOPPY"} << "vfat"
        << "FLOPPY"
        << "FAT";
    QTest::newRow("exFAT") << QStringList{"ID_FS_TYPE=exfat", "ID_FS_VERSION=1.0",
                                          "ID_FS_LABEL_ENC=Daten"}
                           << "exfat"
                           << "Daten"
                           << "exFAT";
    // The kernel driver is called ntfs3 while udev says ntfs; both must end up as the one name
    // shown.
    QTest::newRow("NTFS") << QStringList{"ID_FS_TYPE=ntfs", "ID_FS_LABEL_ENC=Filme"} << "ntfs3"
                          << "Filme"
                          << "NTFS";
    QTest::newRow("other types keep their name")
        << QStringList{"ID_FS_TYPE=ext4", "ID_FS_VERSION=1.0", "ID_FS_LABEL_ENC=home"} << "ext4"
        << "home"
        << "ext4";
    QTest::newRow("no label") << QStringList{"ID_FS_TYPE=vfat", "ID_FS_VERSION=FAT32"} << "vfat"
                              << ""
                              << "FAT32";
    // \xc3\xbc are the two UTF-8 bytes of ü, so the escapes have to be turned into bytes before
    // the text is decoded. \x5c becomes a backslash, which must not start a new escape with the A
    // after it.
    QTest::newRow("escaped UTF-8 and backslash")
        << QStringList{"ID_FS_TYPE=vfat", "ID_FS_VERSION=FAT32",
                       "ID_FS_LABEL_ENC=M\\xc3\\xbcller\\x5cA"}
        << "vfat"
        << "Müller\\A"
        << "FAT32";
    // ZZ are no hex digits, and \x4 ends the text one digit short. Both stay as written, and
    // decoding must not read past the end for the missing digit.
    QTest::newRow("broken escape is kept")
        << QStringList{"ID_FS_TYPE=vfat", "ID_FS_VERSION=FAT32", "ID_FS_LABEL_ENC=A\\xZZ\\x4"}
        << "vfat"
        << "A\\xZZ\\x4"
        << "FAT32";
    QTest::newRow("only the plain label")
        << QStringList{"ID_FS_TYPE=vfat", "ID_FS_VERSION=FAT32", "ID_FS_LABEL=PLAIN"} << "vfat"
        << "PLAIN"
        << "FAT32";
    // Without udev there is no FAT version to go by, so the vfat of the mount table shows as FAT
    // and not as FAT32.
    QTest::newRow("no udev entry: the mount table's type") << QStringList{} << "vfat"
                                                           << ""
                                                           << "FAT";
    QTest::newRow("no udev entry, ext4") << QStringList{} << "ext4"
                                         << ""
                                         << "ext4";
    // An entry that exists but says nothing about the file system must lead to the mount table's
    // type too, just like a missing one.
    QTest::newRow("udev entry without file-system keys")
        << QStringList{"ID_BUS=usb", "ID_MODEL=Flash_Disk"} << "exfat"
        << ""
        << "exFAT";
}

void TestVolumesInventory::volumeInformation() {
    QFETCH(QStringList, udev);
    QFETCH(QString, mountType);
    QFETCH(QString, label);
    QFETCH(QString, fileSystem);

    SysrootFixture fixture;
    fixture.addDisk("sdb", "8:16", true, 15633408);
    fixture.addPartition("sdb", "sdb1", "8:17", 15631360);
    fixture.addMount("8:17", "/media/anna/STICK", mountType, "/dev/sdb1");
    // An empty list means no udev entry at all, which is a different case from an entry without
    // the keys.
    if (!udev.isEmpty())
        fixture.addUdevData("8:17", udev);
    // The disk's own entry must not be taken for the partition's.
    fixture.addUdevData("8:16", {"ID_FS_TYPE=ntfs", "ID_FS_LABEL_ENC=WRONG"});

    // In the rows without file-system keys, a lookup that went on from the partition to its disk
    // would come back with NTFS and WRONG.
    const auto info = volumes::makePlatformVolumes(fixture.sysroot())
                          ->volumeInformation(fixture.root("/media/anna/STICK"));
    QCOMPARE(QString::fromStdString(info.label), label);
    QCOMPARE(QString::fromStdString(info.fileSystem), fileSystem);
}

void TestVolumesInventory::diskSpaceOfAFolder() {
    SysrootFixture fixture;
    buildDesktop(fixture);
    const auto service = volumes::makePlatformVolumes(fixture.sysroot());
    // The fixture's mounts are only lines in a text file, so the figures come from the real file
    // system that holds the temporary folder. Exact numbers cannot be expected, only their
    // relation.
    const volumes::DiskSpace space = service->diskSpace(fixture.root("/media/anna/MY STICK"));
    QVERIFY(space.total > 0);
    QVERIFY(space.free <= space.total);

    // A folder that does not exist gives zeros and no error, as does the empty path below.
    const volumes::DiskSpace missing = service->diskSpace(fixture.root("/media/nobody"));
    QCOMPARE(missing.total, quint64(0));
    QCOMPARE(missing.free, quint64(0));
    QCOMPARE(service->diskSpace("").total, quint64(0));
}

// A disk with partitions is represented by them, one without stands for itself. Only sda1 is
// mounted here, so the list has to come from the devices and not from the mount table.
void TestVolumesInventory::fixedDrivesAreThePartitionsOfFixedDisks() {
    SysrootFixture fixture;
    fixture.addDisk("sdc", "8:32", false, 1953458176, "Elements 25A2");
    fixture.addDisk("sdb", "8:16", true, 15633408);
    fixture.addPartition("sdb", "sdb1", "8:17", 15631360);
    fixture.addDisk("sda", "8:0", false, 976773168, "Samsung SSD 860");
    // Added in the order 10, 2, 1 but expected as 1, 2, 10: the numbers are compared as numbers,
    // where sorting by text would put sda10 before sda2.
    fixture.addPartition("sda", "sda10", "8:10", 2048);
    fixture.addPartition("sda", "sda2", "8:2", 974673920);
    fixture.addPartition("sda", "sda1", "8:1", 2097152);
    fixture.addDisk("nvme0n1", "259:0", false, 2000409264);
    fixture.addPartition("nvme0n1", "nvme0n1p1", "259:1", 2000407216);
    // From here to sr0 the removable flag is unset, so these devices have to be left out by their
    // kind; the flag would let them pass as fixed disks.
    fixture.addDisk("loop0", "7:0", false, 113000);
    fixture.addDisk("zram0", "252:0", false, 8388608);
    fixture.addDisk("ram0", "1:0", false, 8192);
    fixture.addDisk("sr0", "11:0", false, 2097152);
    // Not removable either, but with a size of 0 there is nothing to list.
    fixture.addDisk("nbd0", "43:0", false, 0); // a network block device without a medium
    fixture.addMount("8:1", "/", "ext4", "/dev/sda1");

    const QString dev = fixture.path() + "/dev/";
    const std::vector<std::string> expected = {
        (dev + "nvme0n1p1").toStdString(), (dev + "sda1").toStdString(),
        (dev + "sda2").toStdString(),      (dev + "sda10").toStdString(),
        (dev + "sdc").toStdString(),
    };
    const auto service = volumes::makePlatformVolumes(fixture.sysroot());
    QCOMPARE(toList(service->fixedDrives()), toList(expected));
    // Asked again on the same service, which must give the same list and not add to or reuse up
    // anything from the first call.
    QCOMPARE(toList(service->fixedDrives()), toList(expected));
}

void TestVolumesInventory::fixedDriveDetails_data() {
    QTest::addColumn<QString>("drive");
    QTest::addColumn<quint64>("sizeBytes");
    QTest::addColumn<QString>("model");

    QTest::newRow("partition: its own size, the disk's trimmed model")
        << "/dev/sda1" << quint64(2097152) * 512 << "Samsung SSD 860";
    QTest::newRow("unpartitioned disk")
        << "/dev/sdc" << quint64(1953458176) * 512 << "Elements 25A2";
    QTest::newRow("disk without a model") << "/dev/nvme0n1p1" << quint64(2000407216) * 512 << "";
    // 36028797018963967 is 2^55 - 1. Times 512 it gives 2^64 - 512, the largest whole number of
    // sectors whose byte count fits into 64 bits.
    QTest::newRow("largest sector count that fits")
        << "/dev/sdd" << quint64(36028797018963967) * 512 << "";
    // sde has 2^55 + 1 sectors. Multiplied without a check that wraps round to 512 bytes, which
    // looks like a real size; the expected 0 tells the check from the wrapped result.
    QTest::newRow("sector count whose size would wrap") << "/dev/sde" << quint64(0) << "";
    QTest::newRow("unknown device") << "/dev/sdz1" << quint64(0) << "";
    // Begins like a device path but climbs out of the folder to the entry of a disk that does
    // exist, so checking the beginning alone is not enough.
    QTest::newRow("path out of the device folder") << "/dev/../sys/block/sda" << quint64(0) << "";
    // sda1 is a known partition, yet the folder is not /dev: the last part of the path must not be
    // looked up on its own.
    QTest::newRow("not a device node") << "/media/sda1" << quint64(0) << "";
}

void TestVolumesInventory::fixedDriveDetails() {
    QFETCH(QString, drive);
    QFETCH(quint64, sizeBytes);
    QFETCH(QString, model);

    SysrootFixture fixture;
    // Blanks on both sides, so trimming only the end would not do; the blanks between the words
    // have to stay.
    fixture.addDisk("sda", "8:0", false, 976773168, "  Samsung SSD 860    ");
    fixture.addPartition("sda", "sda1", "8:1", 2097152);
    fixture.addDisk("sdc", "8:32", false, 1953458176, "Elements 25A2");
    fixture.addDisk("nvme0n1", "259:0", false, 2000409264);
    fixture.addPartition("nvme0n1", "nvme0n1p1", "259:1", 2000407216);
    fixture.addDisk("sdd", "8:48", false, (quint64(1) << 55) - 1);
    fixture.addDisk("sde", "8:64", false, (quint64(1) << 55) + 1);

    // The drive is named by its path below the fixture, the same form in which fixedDrives lists
    // it.
    const auto details = volumes::makePlatformVolumes(fixture.sysroot())
                             ->fixedDriveDetails(fixture.at(drive).toStdString());
    QCOMPARE(quint64(details.sizeBytes), sizeBytes);
    QCOMPARE(QString::fromStdString(details.model), model);
}

QTEST_GUILESS_MAIN(TestVolumesInventory)
#include "test_volumes_inventory.moc"
