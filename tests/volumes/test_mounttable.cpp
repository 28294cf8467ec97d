// The mount table read whole and, for the drive search, with the entries that
// cannot change its outcome passed over before they are parsed.

#include "support/linux/mounteddrives.h"
#include "support/linux/mounttable.h"
#include "support/mountsandbox.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <sys/mount.h>

using volumes::detail::MountEntry;
using volumes::detail::MountSelection;

namespace {

// One line of each kind the kernel lists.
const char kTable[] = "21 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                      "22 21 0:21 / /proc rw - proc proc rw\n"
                      "23 21 0:22 / /run rw,nosuid shared:5 - tmpfs tmpfs rw,size=100k\n"
                      "24 21 0:45 /@home /home rw shared:6 - btrfs /dev/nvme0n1p2 rw\n"
                      "25 23 0:50 / /run/user/1000/doc rw - fuse.portal portal rw\n"
                      "26 21 8:17 / /media/anna/NTFS\\040STICK rw - fuseblk /dev/sdb1 rw\n"
                      "27 21 0:51 / /mnt/net rw - nfs4 server:/export rw\n"
                      "28 21 8:33 / /media/anna/STICK rw,nosuid - vfat /dev/sdc1 rw\n"
                      "29 21 0:52 / /mnt/fuse rw - fuse /dev/fuse rw\n"
                      "30 21 7:0 / /snap/core rw - squashfs /dev/loop0 ro\n"
                      "31 21 8:1 /srv /srv rw - ext4 /dev/sda1 rw\n"
                      "32 21 8:49 /data /mnt/a rw - vfat /dev/sdd1 rw\n"
                      "33 21 8:49 /other /mnt/b rw - vfat /dev/sdd1 rw\n"
                      "34 21 8:49 / /media/anna/D rw - vfat /dev/sdd1 rw\n"
                      "35 21 8:49 / /media/anna/D2 rw - vfat /dev/sdd1 rw\n";

// Two lists are the same when they have equal length and agree position by position, so a
// different order counts as a difference. fsRoot is compared too, because a bind such as 31 in
// kTable shares device 8:1 and source /dev/sda1 with the whole mount 21.
bool sameEntries(const std::vector<MountEntry>& a, const std::vector<MountEntry>& b) {
    // Has to come before the loop, which indexes b with a's count.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].id != b[i].id || a[i].target != b[i].target || a[i].source != b[i].source ||
            a[i].fsType != b[i].fsType || a[i].major != b[i].major || a[i].minor != b[i].minor ||
            a[i].fsRoot != b[i].fsRoot)
            return false;
    }
    return true;
}

} // namespace

// Most of these tests feed the reader fixed lines, files in a temporary folder or literal text.
// Only kernelsListingsAgree mounts anything and reads the real tables, so it is the one whose
// outcome depends on the running kernel.
class TestMountTable : public QObject {
    Q_OBJECT
private slots:
    void lineJudgedBeforeParsing_data();
    void lineJudgedBeforeParsing();
    void selectionKeepsWhatTheDriveSearchNeeds();
    void tableLargerThanTheLastOne();
    void bothListingsNameTheSameDiskMounts();
    void kernelsListingsAgree();
};

// The two answers do not weigh the same. False is final and the line is dropped unparsed, while
// true only hands it on to the parser. That is why doubtful lines are expected to give true: a
// needless parse costs little, a wrong false would lose a drive.
void TestMountTable::lineJudgedBeforeParsing_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("mayBeDisk");
    QTest::newRow("disk") << QByteArray("21 1 8:1 / / rw - ext4 /dev/sda1 rw") << true;
    // Major number 0 and a source that is no path: nothing here points to a block device.
    QTest::newRow("tmpfs") << QByteArray("23 21 0:22 / /run rw - tmpfs tmpfs rw") << false;
    // Btrfs mounts carry a device number with major 0 as tmpfs does, here 0:45, so the number
    // alone must not rule a line out; the source path speaks for the disk.
    QTest::newRow("btrfs names its device")
        << QByteArray("24 21 0:45 / /h rw - btrfs /dev/x rw") << true;
    // The reverse case: the source begins with /dev/, but /dev/fuse is the channel to a FUSE
    // program and no disk, so the type has to be looked at as well.
    QTest::newRow("FUSE") << QByteArray("29 21 0:52 / /f rw - fuse /dev/fuse rw") << false;
    QTest::newRow("FUSE subtype") << QByteArray("25 23 0:50 / /d rw - fuse.portal portal rw")
                                  << false;
    // FUSE on top of a block device. A check that dropped whatever type begins with "fuse" would
    // lose this stick.
    QTest::newRow("fuseblk") << QByteArray("26 21 8:17 / /n rw - fuseblk /dev/sdb1 rw") << true;
    // The number of fields before the lone dash varies, here two of them, so the type can only be
    // found from the separator and not by counting from the start of the line.
    QTest::newRow("optional fields") << QByteArray("23 21 0:22 / /r rw shared:5 master:1 - tmpfs "
                                                   "tmpfs rw")
                                     << false;
    // The fourth field is itself a lone dash. Taking the first one for the separator would read /x
    // as the type and rw as the source, and a disk would be passed over.
    QTest::newRow("a folder named -") << QByteArray("1 2 0:5 - /x rw - ext4 /dev/sda rw") << true;
    // Without a separator there is no type to judge by, so the line may not be ruled out here.
    QTest::newRow("no separator: left to the parser") << QByteArray("23 21 0:22 / /r rw") << true;
    QTest::newRow("no device: left to the parser") << QByteArray("garbage") << true;
    QTest::newRow("empty") << QByteArray() << true;
}

void TestMountTable::lineJudgedBeforeParsing() {
    QFETCH(QByteArray, line);
    QFETCH(bool, mayBeDisk);
    // The view borrows the bytes from line, which outlives the call, and carries the length
    // itself; the empty row arrives as a view of size 0.
    QCOMPARE(volumes::detail::mountLineMayBeDisk(std::string_view(line.data(), line.size())),
             mayBeDisk);
}

// Reads one file twice, whole and as drive candidates, and checks that the selection leaves
// entries out without altering those it keeps. Device 8:49 shows the rule: 32 binds a folder
// before any whole mount and stays, 33 is a second bind and goes, 34 is the first whole mount and
// stays, 35 repeats it and goes.
void TestMountTable::selectionKeepsWhatTheDriveSearchNeeds() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("mountinfo"));
    QFile file(path);
    // The array's size includes the closing NUL, which must not get into the file, hence the minus
    // one.
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(kTable) == qint64(sizeof kTable - 1));
    // Closing writes out what QFile still buffers; the reader opens the file by its path and would
    // otherwise find it short.
    file.close();
    const auto all = volumes::detail::readMountTable(path.toStdString());
    QCOMPARE(all.size(), std::size_t(15));
    // Entry 5 is mount 26. The table writes the blank in its name as \040, and parsing has to turn
    // that back into a blank.
    QCOMPARE(all[5].target, std::string("/media/anna/NTFS STICK"));
    const auto selected =
        volumes::detail::readMountTable(path.toStdString(), MountSelection::DriveCandidates);
    std::vector<int> ids;
    for (const MountEntry& entry : selected) {
        QVERIFY(volumes::detail::mayBeDiskFileSystem(entry));
        // Matched by ID because positions shift once entries are left out: 24 is fourth in the
        // whole table but second in the selection.
        const auto same = std::find_if(all.begin(), all.end(),
                                       [&](const MountEntry& e) { return e.id == entry.id; });
        QVERIFY(same != all.end() && sameEntries({*same}, {entry}));
        // Collected in the order returned, so the comparison below also checks that the selection
        // keeps the table's order.
        ids.push_back(entry.id);
    }
    // Not: tmpfs, proc, FUSE, NFS; a bind of a device mounted whole before; a second
    // bind of one mounted as a folder; a second whole mount.
    QCOMPARE(ids, (std::vector<int>{21, 24, 26, 28, 30, 32, 34}));
}

// The buffer is sized from the read before; a table grown since is still read whole.
void TestMountTable::tableLargerThanTheLastOne() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("mountinfo"));
    // The order of the sizes matters: 5000 after 3 outgrows a buffer sized for the small table,
    // and 2 after 5000 shows that nothing of the long table is left over in the result.
    for (const int entries : {3, 5000, 2}) {
        QByteArray table;
        for (int i = 0; i < entries; ++i) {
            // All lines mount the same device whole, so a drive selection would keep just one of
            // them. The plain read has to return them all, repeats included.
            table += QByteArray::number(100 + i) + " 1 8:1 / /mnt/" + QByteArray::number(i) +
                     " rw - ext4 /dev/sda1 rw\n";
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                file.write(table) == table.size());
        file.close();
        const auto read = volumes::detail::readMountTable(path.toStdString());
        QCOMPARE(read.size(), std::size_t(entries));
        // The last target, /mnt/4999 for the long table, shows that the end was read and not cut
        // off in the middle of a line.
        QCOMPARE(read.back().target, "/mnt/" + std::to_string(entries - 1));
    }
}

// The same mounts as mountstats lists them (kTable's order).
void TestMountTable::bothListingsNameTheSameDiskMounts() {
    // The NFS mount brings indented lines and an empty one after its own, as mountstats does for
    // statistics. They name no mount and must not disturb the device line that follows.
    const char stats[] =
        "device /dev/sda1 mounted on / with fstype ext4\n"
        "device proc mounted on /proc with fstype proc\n"
        "device tmpfs mounted on /run with fstype tmpfs\n"
        "device /dev/nvme0n1p2 mounted on /home with fstype btrfs\n"
        "device portal mounted on /run/user/1000/doc with fstype fuse.portal\n"
        "device /dev/sdb1 mounted on /media/anna/NTFS\\040STICK with fstype fuseblk\n"
        "device server:/export mounted on /mnt/net with fstype nfs4 statvers=1.1\n"
        "\topts:\trw,vers=4.2\n"
        "\tage:\t12\n"
        "\n"
        "device /dev/sdc1 mounted on /media/anna/STICK with fstype vfat\n"
        "device /dev/fuse mounted on /mnt/fuse with fstype fuse\n"
        "device /dev/loop0 mounted on /snap/core with fstype squashfs\n"
        "device /dev/sda1 mounted on /srv with fstype ext4\n"
        "device /dev/sdd1 mounted on /mnt/a with fstype vfat\n"
        "device /dev/sdd1 mounted on /mnt/b with fstype vfat\n"
        "device /dev/sdd1 mounted on /media/anna/D with fstype vfat\n"
        "device /dev/sdd1 mounted on /media/anna/D2 with fstype vfat\n";
    const std::string fromInfo = volumes::detail::diskMountsOfMountinfo(kTable);
    QCOMPARE(volumes::detail::diskMountsOfMountstats(stats), fromInfo);
    // One line per mount: source, target and type, with escapes such as \040 left as written.
    // Binds and repeated mounts stay in, so /dev/sdd1 appears four times; mountstats gives neither
    // device number nor bound folder to tell them apart by.
    QCOMPARE(fromInfo, std::string("/dev/sda1 / ext4\n"
                                   "/dev/nvme0n1p2 /home btrfs\n"
                                   "/dev/sdb1 /media/anna/NTFS\\040STICK fuseblk\n"
                                   "/dev/sdc1 /media/anna/STICK vfat\n"
                                   "/dev/loop0 /snap/core squashfs\n"
                                   "/dev/sda1 /srv ext4\n"
                                   "/dev/sdd1 /mnt/a vfat\n"
                                   "/dev/sdd1 /mnt/b vfat\n"
                                   "/dev/sdd1 /media/anna/D vfat\n"
                                   "/dev/sdd1 /media/anna/D2 vfat\n"));
    // A mount without a source: "none" in mountinfo. A type of unknown kind counts.
    QCOMPARE(volumes::detail::diskMountsOfMountstats(
                 "no device mounted on /x with fstype zfs\ndevice pool/a mounted on /y with "
                 "fstype zfs\ngarbage\ndevice\ndevice x mounted on"),
             volumes::detail::diskMountsOfMountinfo(
                 "40 1 0:60 / /x rw - zfs none rw\n41 1 0:61 / /y rw - zfs pool/a rw\n"));
}

// On this kernel, with the escapes it writes: a mount point with a blank, a tab,
// a backslash and a newline, a source with a blank, a bound folder with a blank.
void TestMountTable::kernelsListingsAgree() {
    ORVANTA_IN_PRIVATE_MOUNTS();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QStringList points{"plain",       "with blank", "with\ttab",
                             "back\\slash", "new\nline",  "bound folder"};
    // mount() needs its target to exist, so the folders are made before the first mount.
    for (const QString& point : points)
        QVERIFY(QDir().mkpath(dir.filePath(point)));
    // Runs on an early return from a failed QVERIFY too. It is declared after dir and so runs
    // before dir's destructor: the mounts must be gone by then, or deleting the temporary folder
    // would reach through the binds into /usr. For points not mounted yet umount2 just fails,
    // which is ignored.
    const auto unmount = qScopeGuard([&] {
        for (const QString& point : points)
            ::umount2(QFile::encodeName(dir.filePath(point)).constData(), MNT_DETACH);
    });
    const QByteArray usr = "/usr";
    // A bind mount takes its file system from the source folder, so no type is passed.
    QVERIFY(::mount(usr, QFile::encodeName(dir.filePath("plain")), nullptr, MS_BIND, nullptr) == 0);
    QVERIFY(::mount(usr, QFile::encodeName(dir.filePath("with blank")), nullptr, MS_BIND,
                    nullptr) == 0);
    // For tmpfs the source is free text that the kernel only repeats in its tables. This one
    // begins with a slash and therefore looks like a path to a device.
    QVERIFY(::mount("/odd source", QFile::encodeName(dir.filePath("with\ttab")), "tmpfs", 0,
                    nullptr) == 0);
    // The counterpart without a slash, which the disk mounts must leave out.
    QVERIFY(::mount("my tmpfs", QFile::encodeName(dir.filePath("back\\slash")), "tmpfs", 0,
                    nullptr) == 0);
    QVERIFY(::mount(usr, QFile::encodeName(dir.filePath("new\nline")), nullptr, MS_BIND, nullptr) ==
            0);
    QVERIFY(QDir().mkpath(dir.filePath("a folder\\ bound")));
    // The odd name is the source folder here, so its blank and backslash turn up in the
    // bound-folder field of mountinfo, ahead of the mount point.
    QVERIFY(::mount(QFile::encodeName(dir.filePath("a folder\\ bound")),
                    QFile::encodeName(dir.filePath("bound folder")), nullptr, MS_BIND,
                    nullptr) == 0);
    std::string info;
    std::string stats;
    // Both tables are read after the last mount and directly one after the other; a mount coming
    // or going in between would make them differ.
    QVERIFY(volumes::detail::readTableText("/proc/self/mountinfo", info, 0));
    QVERIFY(volumes::detail::readTableText("/proc/self/mountstats", stats, 0));
    const std::string fromInfo = volumes::detail::diskMountsOfMountinfo(info);
    QCOMPARE(volumes::detail::diskMountsOfMountstats(stats), fromInfo);
    // Where /usr is on a disk, its binds are there; the tmpfs named like a path too.
    QVERIFY2(fromInfo.find("with\\011tab tmpfs\n") != std::string::npos, fromInfo.c_str());
    // The kernel writes a backslash as octal 134. This mount's source "my tmpfs" is no path, so
    // its line is missing although the tmpfs named like a path is there.
    QVERIFY(fromInfo.find("back\\134slash") == std::string::npos);

    const auto ids = volumes::detail::listMountIds();
    // The two text tables have been compared by now, so skipping here leaves out only the check by
    // mount ID.
    if (!ids)
        QSKIP("this kernel does not list mounts by ID");
    std::vector<volumes::detail::ListedMount> listed;
    // The IDs were listed a moment ago, so each must still resolve; one that does not fails the
    // test instead of being passed over.
    for (const std::uint64_t id : *ids) {
        const auto mount = volumes::detail::statMount(id, true);
        QVERIFY(mount);
        listed.push_back(*mount);
    }
    // Compares with the mountinfo text read earlier, which holds only while the mounts stay
    // unchanged until here.
    QCOMPARE(volumes::detail::diskMountRecordsOf(listed),
             volumes::detail::diskMountRecordsOfMountinfo(info));
}

// Creates a QCoreApplication and no GUI, so the tests run without a display.
QTEST_GUILESS_MAIN(TestMountTable)
#include "test_mounttable.moc"
