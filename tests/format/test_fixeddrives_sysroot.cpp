// The snapshot over the real Linux drive services, reading a fixture tree.

#include "format/fixeddrives.h"
#include "support/sysroot_fixture.h"
#include "support/volumes.h"

#include <QTest>

// Starts from a machine with one internal disk, adds one device of the named kind and checks
// whether the snapshot offers it as a new drive. Offering the wrong kind matters, as the wizard
// formats what is found here.
class TestFixedDrivesSysroot : public QObject {
    Q_OBJECT
private slots:
    void onlyFixedDrivesCount_data();
    void onlyFixedDrivesCount();
};

void TestFixedDrivesSysroot::onlyFixedDrivesCount_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("expected"); // below the fixture's root

    QTest::newRow("USB hard disk with a partition") << "fixed-partitioned"
                                                    << "/dev/sdc1";
    QTest::newRow("USB hard disk without partitions") << "fixed-whole"
                                                      << "/dev/sdc";
    // The stick is the one device added with the removable flag set. The kinds below carry false,
    // so that flag alone does not keep them out; they have to be recognised in another way.
    QTest::newRow("stick") << "removable"
                           << "";
    QTest::newRow("DVD") << "cdrom"
                         << "";
    QTest::newRow("loop device") << "loop"
                                 << "";
    QTest::newRow("device-mapper") << "dm"
                                   << "";
    QTest::newRow("software RAID") << "md"
                                   << "";
    QTest::newRow("network block device") << "nbd"
                                          << "";
    QTest::newRow("memory card read as not removable") << "mmcblk"
                                                       << "";
    QTest::newRow("zram") << "zram"
                          << "";
}

void TestFixedDrivesSysroot::onlyFixedDrivesCount() {
    QFETCH(QString, kind);
    QFETCH(QString, expected);

    SysrootFixture fixture;
    fixture.addDisk("sda", "8:0", false, 976773168, "Samsung SSD 860");
    fixture.addPartition("sda", "sda1", "8:1", 2097152);
    fixture.addPartition("sda", "sda2", "8:2", 974673920);
    fixture.addMount("8:1", "/", "ext4", "/dev/sda1");
    // The added devices below are found by this same object, so it has to read the fixture tree
    // anew for each query.
    const auto volumes = volumes::makePlatformVolumes(fixture.sysroot());
    FixedDriveSnapshot snapshot(*volumes);
    snapshot.SaveFixedDrives();
    // The two partitions count, the disk that holds them does not. This also proves that the
    // fixture is read at all; without it, the rows that expect nothing would pass on an empty
    // list.
    QCOMPARE(snapshot.FixedDriveLetters().size(), 2);

    if (kind == "fixed-partitioned") {
        fixture.addDisk("sdc", "8:32", false, 1953458176, "Elements 25A2");
        fixture.addPartition("sdc", "sdc1", "8:33", 1953456128);
    } else if (kind == "fixed-whole") {
        // Without partitions the disk itself is the drive, hence /dev/sdc and not /dev/sdc1.
        fixture.addDisk("sdc", "8:32", false, 1953458176, "Elements 25A2");
    } else if (kind == "removable") {
        fixture.addDisk("sdb", "8:16", true, 15633408, "Flash Disk");
        fixture.addPartition("sdb", "sdb1", "8:17", 15631360);
    } else if (kind == "cdrom") {
        fixture.addDisk("sr0", "11:0", false, 2097152);
    } else if (kind == "dm") {
        fixture.addDisk("dm-0", "253:0", false, 1953458176);
    } else if (kind == "md") {
        fixture.addDisk("md0", "9:0", false, 1953458176);
    } else if (kind == "nbd") {
        fixture.addDisk("nbd0", "43:0", false, 1953458176);
    } else if (kind == "mmcblk") {
        fixture.addDisk("mmcblk0", "179:0", false, 62333952);
        fixture.addPartition("mmcblk0", "mmcblk0p1", "179:1", 62331904);
    } else if (kind == "zram") {
        fixture.addDisk("zram0", "252:0", false, 8388608);
    } else {
        // Takes the loop row, and would also take a kind that is misspelt in the table.
        fixture.addDisk("loop0", "7:0", false, 131072);
    }
    // Device paths come back with the fixture's root in front, which at() adds to the expected
    // one. An empty expectation stays empty, as it names no path.
    QCOMPARE(snapshot.GetNewFixedDrive(), expected.isEmpty() ? QString() : fixture.at(expected));
}

QTEST_GUILESS_MAIN(TestFixedDrivesSysroot)
#include "test_fixeddrives_sysroot.moc"
