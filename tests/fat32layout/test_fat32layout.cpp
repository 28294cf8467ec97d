/*
 * Checks the FAT32 layout and writer against mkfs.fat and fsck.fat from dosfstools. One test lets
 * mkfs.fat format an image, decodes its boot sector and compares the figures with computeLayout.
 * Two others go the opposite way: they plan a layout, write it through FileSink into a sparse
 * image and let fsck.fat judge the result. Sizes that cannot become FAT32 must come back with a
 * reason and no layout. The images live in the class's one temporary folder under fixed names, so
 * a test deletes its image before the next data row makes it again.
 */
#include "format/fat32layout/fat32layout.h"
#include "format/fat32layout/fat32writer.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdint>

namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr std::uint64_t kGiB = 1024 * kMiB;
constexpr std::uint64_t kTiB = 1024 * kGiB;

// Stays all zero when the image cannot be read, which no formatted volume shows. The order of the
// members matters: readBootSector fills them by position.
struct BootFields {
    std::uint32_t bytesPerSector = 0;
    std::uint32_t sectorsPerCluster = 0;
    std::uint32_t reservedSectors = 0;
    std::uint32_t fatCount = 0;
    std::uint32_t totalSectors = 0;
    std::uint32_t fatSectors = 0;
    std::uint32_t rootCluster = 0;
};

// Joins two bytes, low byte first, as FAT stores its numbers: 0x00 0x02 gives 512. The cast to an
// unsigned byte comes before the widening, because a plain char of 0x80 or more may be negative
// and would fill the upper bits with ones. The caller ensures that at + 1 lies within b.
std::uint32_t read16(const QByteArray& b, int at) {
    return std::uint32_t{static_cast<std::uint8_t>(b[at])} |
           std::uint32_t{static_cast<std::uint8_t>(b[at + 1])} << 8;
}

// The shift binds tighter than the OR, so it moves the upper half alone.
std::uint32_t read32(const QByteArray& b, int at) {
    return read16(b, at) | read16(b, at + 2) << 16;
}

// Picks the fields from their fixed places in the first 512 bytes. The total and the FAT size come
// from the 32-bit fields at 32 and 36, since FAT32 leaves their 16-bit forerunners at zero. A file
// that does not open or is shorter than a sector gives the zeroed struct.
BootFields readBootSector(const QString& image) {
    QFile file(image);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray b = file.read(512);
    if (b.size() != 512) {
        return {};
    }
    return {read16(b, 11), std::uint32_t{static_cast<std::uint8_t>(b[13])},
            read16(b, 14), std::uint32_t{static_cast<std::uint8_t>(b[16])},
            read32(b, 32), read32(b, 36),
            read32(b, 44)};
}

// Sets the length without writing data, so that even a 40 GiB image takes hardly any room where
// the file system supports holes. Truncate first drops what an earlier run left under that name.
// False also means that the file system refuses a file of this length.
bool makeSparse(const QString& path, std::uint64_t size) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.resize(static_cast<qint64>(size));
}

// Lets the writer work on an image file as it would on a volume. ReadWrite keeps the length and
// the old content, which the test over an earlier file system relies on. QFile buffers, so the
// last bytes are sure to be in the file once the sink is destroyed.
class FileSink : public fat32::VolumeSink {
public:
    explicit FileSink(const QString& path) : m_file(path) {
        m_open = m_file.open(QIODevice::ReadWrite);
    }
    // A failed open in the constructor shows up here as a failed write. A short write counts as a
    // failure too, so the writer cannot go on over a gap.
    bool write(std::uint64_t offset, const std::uint8_t* data, std::size_t size) override {
        return m_open && m_file.seek(static_cast<qint64>(offset)) &&
               m_file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) ==
                   static_cast<qint64>(size);
    }

private:
    QFile m_file;
    bool m_open = false;
};

// An exitCode of -1 stands for a program that did not start, crashed or ran out of time.
struct Run {
    int exitCode = -1;
    QString output;
};

// Takes the arguments as a list, without a shell. Standard error is merged into the output so that
// a failed check can print the tool's own complaint. The limit is two minutes, as the tools may
// have to go through the FATs of very large volumes.
Run run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit) {
        return {-1, program + QStringLiteral(" did not finish")};
    }
    return {process.exitCode(), QString::fromLocal8Bit(process.readAll())};
}

} // namespace

class TestFat32Layout : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void matchesMkfsFat_data();
    void matchesMkfsFat();
    void writtenVolumeIsClean_data();
    void writtenVolumeIsClean();
    void refusesWhatFat32CannotHold_data();
    void refusesWhatFat32CannotHold();
    void clusterCounts_data();
    void clusterCounts();

private:
    QTemporaryDir m_dir;
};

// A skip in initTestCase skips the whole class, so the tests themselves need not look for the
// tools.
void TestFat32Layout::initTestCase() {
    QVERIFY(m_dir.isValid());
    if (!QFile::exists(QStringLiteral("/usr/sbin/mkfs.fat"))) {
        QSKIP("dosfstools is not installed");
    }
}

// The sizes pair with clusters small enough to leave more than FAT32's minimum of 65525 clusters:
// 5 GiB with 64 KiB clusters has room for at most 81920, and 300 MiB with 4 KiB clusters for at
// most 76800. The odd sizes exercise the rounding at the end of the volume.
void TestFat32Layout::matchesMkfsFat_data() {
    QTest::addColumn<quint64>("bytes");
    QTest::addColumn<quint32>("sectorsPerCluster");
    QTest::newRow("3 GiB, 32 KiB clusters") << quint64{3 * kGiB} << quint32{64};
    QTest::newRow("1 GiB and 7 sectors, 8 KiB clusters") << quint64{kGiB + 7 * 512} << quint32{16};
    QTest::newRow("40 GiB, 32 KiB clusters") << quint64{40 * kGiB} << quint32{64};
    QTest::newRow("300 MiB, 4 KiB clusters") << quint64{300 * kMiB} << quint32{8};
    QTest::newRow("100 MiB, 512-byte clusters") << quint64{100 * kMiB} << quint32{1};
    QTest::newRow("5 GiB, 64 KiB clusters") << quint64{5 * kGiB} << quint32{128};
    QTest::newRow("odd size, 8 KiB clusters") << quint64{777 * kMiB + 12345 * 512} << quint32{16};
}

void TestFat32Layout::matchesMkfsFat() {
    QFETCH(quint64, bytes);
    QFETCH(quint32, sectorsPerCluster);
    const QString image = m_dir.filePath(QStringLiteral("mkfs.img"));
    QVERIFY(makeSparse(image, bytes));
    // Forcing FAT32 and the cluster size takes away mkfs.fat's own choice of both, so what remains
    // to compare is the arithmetic of the layout.
    const Run mkfs = run(QStringLiteral("/usr/sbin/mkfs.fat"),
                         {QStringLiteral("-F"), QStringLiteral("32"), QStringLiteral("-s"),
                          QString::number(sectorsPerCluster), image});
    QVERIFY2(mkfs.exitCode == 0, qPrintable(mkfs.output));
    const BootFields theirs = readBootSector(image);

    // mkfs.fat rounds an image down to whole tracks of 63 sectors; the
    // layout is compared for the size it formatted.
    QVERIFY(theirs.totalSectors <= bytes / 512);
    std::string error;
    const auto ours = fat32::computeLayout(theirs.totalSectors, 512, sectorsPerCluster, 0, error);
    QVERIFY2(ours, error.c_str());
    QCOMPARE(ours->sectorsPerCluster, theirs.sectorsPerCluster);
    QCOMPARE(ours->reservedSectors, theirs.reservedSectors);
    QCOMPARE(ours->totalSectors, theirs.totalSectors);
    QCOMPARE(ours->fatSectors, theirs.fatSectors);
    QCOMPARE(std::uint32_t{fat32::kFatCount}, theirs.fatCount);
    // What is left after the reserved sectors and the FATs, in whole clusters: the integer
    // division drops a partial cluster at the end, and computeLayout has to drop it as well.
    const std::uint32_t theirClusters =
        (theirs.totalSectors - theirs.reservedSectors - theirs.fatCount * theirs.fatSectors) /
        theirs.sectorsPerCluster;
    QCOMPARE(ours->clusterCount, theirClusters);
    // The data area must begin on a multiple of the cluster size, counted in bytes from the start
    // of the volume; for 64 sectors the offset has to divide by 32768.
    QCOMPARE(ours->dataOffset() % (std::uint64_t{sectorsPerCluster} * 512), std::uint64_t{0});
    QFile::remove(image);
}

void TestFat32Layout::writtenVolumeIsClean_data() {
    QTest::addColumn<quint64>("bytes");
    QTest::addColumn<quint32>("sectorsPerCluster");
    QTest::addColumn<bool>("overOldData");
    QTest::newRow("40 GiB, 32 KiB clusters") << quint64{40 * kGiB} << quint32{64} << false;
    // 600 MiB make 38400 clusters of 16 KiB, which FAT16 can hold, so mkfs.fat can lay down the
    // old file system before ours goes over it with 4 KiB clusters.
    QTest::newRow("over an earlier file system") << quint64{600 * kMiB} << quint32{8} << true;
    // 333 MiB and 5 sectors are 681989 sectors. Divided by 8 that leaves 5, so the volume does not
    // end on a cluster boundary.
    QTest::newRow("odd size, 4 KiB clusters")
        << quint64{333 * kMiB + 5 * 512} << quint32{8} << false;
}

void TestFat32Layout::writtenVolumeIsClean() {
    QFETCH(quint64, bytes);
    QFETCH(quint32, sectorsPerCluster);
    QFETCH(bool, overOldData);
    const QString image = m_dir.filePath(QStringLiteral("ours.img"));
    QVERIFY(makeSparse(image, bytes));
    if (overOldData) {
        // A FAT16 with a different geometry, whose traces must not survive.
        const Run old =
            run(QStringLiteral("/usr/sbin/mkfs.fat"),
                {QStringLiteral("-F"), QStringLiteral("16"), QStringLiteral("-s"),
                 QStringLiteral("32"), QStringLiteral("-n"), QStringLiteral("OLD"), image});
        QVERIFY2(old.exitCode == 0, qPrintable(old.output));
    }
    std::string error;
    const auto layout = fat32::computeLayout(bytes / 512, 512, sectorsPerCluster, 0, error);
    QVERIFY2(layout, error.c_str());
    {
        // The block ends the sink's life before fsck.fat opens the image; otherwise buffered bytes
        // could still be missing from the file.
        FileSink sink(image);
        QVERIFY2(fat32::writeFileSystem(sink, *layout, 0x1234ABCD, error), error.c_str());
    }
    // With -n fsck.fat changes nothing and asks nothing, and exits with 0 when it finds no error.
    // With -v it prints the geometry it read, which the next checks look for: 8 sectors per
    // cluster must appear as 4096 bytes per cluster.
    const Run fsck = run(QStringLiteral("/usr/sbin/fsck.fat"),
                         {QStringLiteral("-n"), QStringLiteral("-v"), image});
    QVERIFY2(fsck.exitCode == 0, qPrintable(fsck.output));
    QVERIFY2(
        fsck.output.contains(QStringLiteral("%1 bytes per cluster").arg(sectorsPerCluster * 512)),
        qPrintable(fsck.output));
    // fsck.fat works out this number from the boot sector by itself, so agreement shows that the
    // written fields describe the planned layout.
    QVERIFY2(fsck.output.contains(QStringLiteral("%1 data clusters").arg(layout->clusterCount)),
             qPrintable(fsck.output));
    const BootFields written = readBootSector(image);
    QCOMPARE(written.rootCluster, fat32::kRootCluster);
    QFile::remove(image);
}

// Each row breaks one rule. 0xF0000000 sectors still fit the 32-bit total, but at one sector per
// cluster they far exceed FAT32's 28-bit cluster numbers. 32 sectors of 4096 bytes are 128 KiB,
// although both figures are powers of two.
void TestFat32Layout::refusesWhatFat32CannotHold_data() {
    QTest::addColumn<quint64>("sectors");
    QTest::addColumn<quint32>("bytesPerSector");
    QTest::addColumn<quint32>("sectorsPerCluster");
    QTest::newRow("smaller than its own FATs") << quint64{100} << quint32{512} << quint32{64};
    QTest::newRow("too many small clusters")
        << quint64{0xF0000000ULL} << quint32{512} << quint32{1};
    QTest::newRow("cluster size not a power of two")
        << quint64{1 << 22} << quint32{512} << quint32{48};
    QTest::newRow("cluster larger than 64 KiB") << quint64{1 << 22} << quint32{4096} << quint32{32};
    QTest::newRow("odd sector size") << quint64{1 << 22} << quint32{520} << quint32{8};
}

void TestFat32Layout::refusesWhatFat32CannotHold() {
    QFETCH(quint64, sectors);
    QFETCH(quint32, bytesPerSector);
    QFETCH(quint32, sectorsPerCluster);
    std::string error;
    QVERIFY(!fat32::computeLayout(sectors, bytesPerSector, sectorsPerCluster, 0, error));
    QVERIFY(!error.empty());
}

// The sizes around FAT32's limits with 32 KiB clusters, as the Windows
// formatter lays them out: refused with the reason, or written to a sparse
// image that fsck.fat finds clean with the cluster count planned.
void TestFat32Layout::clusterCounts_data() {
    QTest::addColumn<quint64>("bytes");
    QTest::addColumn<quint32>("sectorsPerCluster");
    QTest::addColumn<int>("problem");
    const int none = int(fat32::LayoutProblem::None);
    const int tooFew = int(fat32::LayoutProblem::TooFewClusters);
    QTest::newRow("1 MiB") << quint64{kMiB} << quint32{64} << tooFew;
    QTest::newRow("1 GiB") << quint64{kGiB} << quint32{64} << tooFew;
    QTest::newRow("2 GiB - 1 sector") << quint64{2 * kGiB - 512} << quint32{64} << tooFew;
    // 2 GiB are exactly 65536 clusters of 32 KiB, but the reserved sectors and the FATs take their
    // share, which brings the count below 65525. The next row adds 32 clusters and gets over the
    // limit.
    QTest::newRow("2 GiB") << quint64{2 * kGiB} << quint32{64} << tooFew;
    QTest::newRow("2 GiB + 1 MiB") << quint64{2 * kGiB + kMiB} << quint32{64} << none;
    // 2 TiB are 2^32 sectors, one more than a 32-bit total can state, so this is the smallest size
    // here that leaves sectors unused.
    QTest::newRow("2 TiB") << quint64{2 * kTiB} << quint32{64} << none;
    QTest::newRow("2 TiB + 1 MiB") << quint64{2 * kTiB + kMiB} << quint32{64} << none;
    QTest::newRow("2 TiB, 512-byte clusters")
        << quint64{2 * kTiB} << quint32{1} << int(fat32::LayoutProblem::TooManyClusters);
}

void TestFat32Layout::clusterCounts() {
    QFETCH(quint64, bytes);
    QFETCH(quint32, sectorsPerCluster);
    QFETCH(int, problem);
    std::string error;
    // Starts with a problem that no row expects, so a computeLayout that leaves it unset fails the
    // comparison, on success too.
    fat32::LayoutProblem found = fat32::LayoutProblem::UnsupportedGeometry;
    const auto layout = fat32::computeLayout(bytes / 512, 512, sectorsPerCluster, 0, error, &found);
    QCOMPARE(int(found), problem);
    if (problem != int(fat32::LayoutProblem::None)) {
        QVERIFY(!layout);
        QVERIFY(!error.empty());
        return;
    }
    QVERIFY2(layout, error.c_str());
    QVERIFY(layout->clusterCount >= fat32::kMinClusters);
    QVERIFY(layout->clusterCount <= fat32::kMaxClusters);
    // Beyond 2^32 - 1 sectors the rest of the disk stays unused.
    QCOMPARE(std::uint64_t{layout->totalSectors} + layout->unaddressableSectors, bytes / 512);
    // Sectors may be left out just when the total does not fit in 32 bits. 2 TiB - 1 sector would
    // have to be used whole; 2 TiB must leave at least one.
    QCOMPARE(layout->unaddressableSectors > 0, bytes / 512 > 0xFFFFFFFFULL);

    const QString image = m_dir.filePath(QStringLiteral("limits.img"));
    if (!makeSparse(image, bytes)) {
        // A failed resize leaves the opened file behind, so it goes before the skip returns.
        QFile::remove(image);
        QSKIP("the temporary folder's file system holds no sparse file of this size");
    }
    {
        FileSink sink(image);
        QVERIFY2(fat32::writeFileSystem(sink, *layout, 0x2B0B5EED, error), error.c_str());
    }
    const Run fsck = run(QStringLiteral("/usr/sbin/fsck.fat"),
                         {QStringLiteral("-n"), QStringLiteral("-v"), image});
    // Removed ahead of the checks, because a failed one returns at once and would leave the large
    // image in place for the rows that follow.
    QFile::remove(image);
    QVERIFY2(fsck.exitCode == 0, qPrintable(fsck.output));
    QVERIFY2(fsck.output.contains(QStringLiteral("%1 data clusters").arg(layout->clusterCount)),
             qPrintable(fsck.output));
}

QTEST_GUILESS_MAIN(TestFat32Layout)
#include "test_fat32layout.moc"
