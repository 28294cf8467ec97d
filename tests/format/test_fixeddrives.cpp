/*
 * Checks how FixedDriveSnapshot tells a newly attached drive from those it saved. The tests set
 * the list of fixed drives in a FakeVolumes, call SaveFixedDrives, change the list and ask
 * GetNewFixedDrive. The snapshot reads the list through the object given at construction, so a
 * later change is seen without telling it. An empty string means that nothing new was found.
 */
#include "fakevolumes.h"
#include "format/fixeddrives.h"

#include <QTest>

namespace {

std::vector<std::string> toStd(const QStringList& list) {
    std::vector<std::string> out;
    for (const QString& item : list) {
        out.push_back(item.toStdString());
    }
    return out;
}

} // namespace

class TestFixedDrives : public QObject {
    Q_OBJECT
private slots:
    void newDrive_data();
    void newDrive();
    void sameDriveFoundUntilSnapshotRenewed();
};

void TestFixedDrives::newDrive_data() {
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QString>("expected");

    const QString sda1 = QStringLiteral("/dev/sda1");
    const QString sda2 = QStringLiteral("/dev/sda2");
    const QString sdb1 = QStringLiteral("/dev/sdb1");
    const QString sdc1 = QStringLiteral("/dev/sdc1");
    QTest::newRow("nothing added")
        << QStringList{sda1, sda2} << QStringList{sda1, sda2} << QString();
    QTest::newRow("one added at the end")
        << QStringList{sda1, sda2} << QStringList{sda1, sda2, sdc1} << sdc1;
    QTest::newRow("added between known drives")
        << QStringList{sda1, sdc1} << QStringList{sda1, sdb1, sdc1} << sdb1;
    // With several new drives the last one in the current list wins, whatever its name. In the
    // next row sdc1 stands first and sdb1 last, so sdb1 is the answer.
    QTest::newRow("two added: the later wins")
        << QStringList{sda1} << QStringList{sda1, sdb1, sdc1} << sdc1;
    QTest::newRow("two added out of order: the later in list order wins")
        << QStringList{sda1} << QStringList{sdc1, sda1, sdb1} << sdb1;
    // The list must have grown for a drive to count as new: two before and two after give nothing,
    // although sdc1 was not there before.
    QTest::newRow("one removed, one added")
        << QStringList{sda1, sdb1} << QStringList{sda1, sdc1} << QString();
    QTest::newRow("removed only") << QStringList{sda1, sdb1} << QStringList{sda1} << QString();
    QTest::newRow("from no drive at all") << QStringList{} << QStringList{sdc1} << sdc1;
    // Growth alone is not enough either: the second entry is already in the snapshot.
    QTest::newRow("grown but nothing new")
        << QStringList{sda1} << QStringList{sda1, sda1} << QString();
    // The generated names run from /dev/sd0 to /dev/sd39 and cannot clash with /dev/sdc1, which
    // comes as the 41st.
    QStringList many;
    for (int i = 0; i < 40; ++i) {
        many << QStringLiteral("/dev/sd%1").arg(i);
    }
    QTest::newRow("no limit on the number of drives")
        << many << QStringList(many) + QStringList{sdc1} << sdc1;
}

void TestFixedDrives::newDrive() {
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(QString, expected);

    FakeVolumes volumes;
    FixedDriveSnapshot snapshot(volumes);
    volumes.fixed = toStd(before);
    snapshot.SaveFixedDrives();
    // Asked before the list changes, the snapshot has nothing to report, in the row that starts
    // with no drives too.
    QCOMPARE(snapshot.GetNewFixedDrive(), QString());
    volumes.fixed = toStd(after);
    QCOMPARE(snapshot.GetNewFixedDrive(), expected);
}

void TestFixedDrives::sameDriveFoundUntilSnapshotRenewed() {
    FakeVolumes volumes;
    FixedDriveSnapshot snapshot(volumes);
    volumes.fixed = {"/dev/sda1"};
    snapshot.SaveFixedDrives();
    volumes.fixed = {"/dev/sda1", "/dev/sdc1"};
    QCOMPARE(snapshot.GetNewFixedDrive(), QStringLiteral("/dev/sdc1"));
    // Asking does not update the snapshot, so the same drive is reported until SaveFixedDrives
    // runs again.
    QCOMPARE(snapshot.GetNewFixedDrive(), QStringLiteral("/dev/sdc1"));

    // Taken with the disk plugged in, the snapshot never names it again.
    snapshot.SaveFixedDrives();
    QCOMPARE(snapshot.GetNewFixedDrive(), QString());
    volumes.fixed = {"/dev/sda1"};
    // Saved while the disk is unplugged, the snapshot forgets it, and plugging it in once more
    // makes it new again.
    snapshot.SaveFixedDrives();
    volumes.fixed = {"/dev/sda1", "/dev/sdc1"};
    QCOMPARE(snapshot.GetNewFixedDrive(), QStringLiteral("/dev/sdc1"));
}

QTEST_GUILESS_MAIN(TestFixedDrives)
#include "test_fixeddrives.moc"
