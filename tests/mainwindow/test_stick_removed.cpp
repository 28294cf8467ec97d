// A stick that leaves before or during an update run, through the real window:
// the run is stopped and the removal is named as such.

#include "app/statuspanel.h"
#include "support/answeredmsgbox.h"
#include "support/mainwindowfixture.h"
#include "support/testfiles.h"
#include "ui_frmMain.h"
#include "update/stickupdate.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

namespace {

constexpr int kWaitMs = 20000;
const QString kMountPoint = QStringLiteral("/media/anna/ORVSTICK");
const QString kTable = QStringLiteral("/proc/self/mountinfo");

QStringList entriesOf(const QString& folder) {
    QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

} // namespace

class TestStickRemoved : public QObject {
    Q_OBJECT
private slots:
    void removal_data();
    void removal();
};

void TestStickRemoved::removal_data() {
    QTest::addColumn<bool>("detection");
    QTest::addColumn<bool>("duringDownload");
    // The panel sees the stick go while the firmware comes: the run stops at
    // once, not when the download would have ended.
    QTest::newRow("during the download, detection on") << true << true;
    // Nothing told the panel: "Starte Update" finds the root without its volume.
    QTest::newRow("before Starte Update, detection off") << false << false;
}

void TestStickRemoved::removal() {
    QFETCH(bool, detection);
    QFETCH(bool, duringDownload);
    MainWindowFixture fixture;
    writeSettings(fixture, detection ? 1 : 0, 0);
    const QByteArray withoutStick = readAll(fixture.sysroot.at(kTable));
    fixture.sysroot.addDisk("sdb", "8:16", true, 2048 * 64);
    fixture.sysroot.addPartition("sdb", "sdb1", "8:17", 2048 * 63);
    fixture.sysroot.addMount("8:17", kMountPoint, "vfat", "/dev/sdb1");
    const QString root = fixture.sysroot.at(kMountPoint) + u'/';
    writeAll(root + "fw4.bin", "alte Firmware");
    fixture.serveCatalogue(catalogueLines(
        {{4,
          {"Aurora HD", "aurora_hd.bmp", "fw4.bin", "01.10.2026", "", "at4.sdx", "02.10.2026"}}}));
    // The firmware never ends on its own within the test.
    TestResponse stalled;
    stalled.body = QByteArray(200 * 1024, '\x5a');
    stalled.stallAfter = 50 * 1024;
    fixture.script("fw4.bin.txt", stalled);
    fixture.serve("at4.sdx.txt", "Liste");
    const StallLimit limit(120000);
    AnsweredMsgBoxes boxes;
    frmMain& window = fixture.start();
    QSignalSpy loaded(&window, &frmMain::checkUpdatesFinished);
    QVERIFY(loaded.wait(kWaitMs));
    QCOMPARE(window.statusPanel1().text(), QString("USB Stick"));
    QSignalSpy finished(&window, &frmMain::updateRunFinished);

    if (duringDownload) {
        QTest::mouseClick(window.ui().cmdChoose, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(window.statusPanel2().text().startsWith(u"Firmware-Update "),
                                 kWaitMs);
        QVERIFY(window.updateRun()->running());
        fixture.sysroot.writeFile(kTable, withoutStick);
        QTRY_COMPARE_WITH_TIMEOUT(window.statusPanel1().text(), QString("No Stick"), kWaitMs);
    } else {
        fixture.sysroot.writeFile(kTable, withoutStick);
        QTest::qWait(200);
        QCOMPARE(window.statusPanel1().text(), QString("USB Stick"));
        QTest::mouseClick(window.ui().cmdChoose, Qt::LeftButton);
    }
    QVERIFY(!finished.isEmpty() || finished.wait(kWaitMs));

    QCOMPARE(finished.first().first().value<StickUpdateOutcome>(), StickUpdateOutcome::WriteFailed);
    const QStringList titles = duringDownload ? QStringList{"Wollen Sie updaten ?", "Schreibfehler"}
                                              : QStringList{"Schreibfehler"};
    QCOMPARE(boxes.titles(), titles);
    QCOMPARE(boxes.calls.last().prompt, stickRemovedText());
    QCOMPARE(window.statusPanel2().text(), QString("Update fehlgeschlagen"));
    // The folder left behind keeps the old firmware and nothing of the run.
    QCOMPARE(entriesOf(root), QStringList{"fw4.bin"});
    QCOMPARE(readAll(root + "fw4.bin"), QByteArray("alte Firmware"));
    QCOMPARE(fixture.requestsFor("at4.sdx.txt"), 0);
    QVERIFY(fixture.urls.opened.isEmpty());
}

QTEST_MAIN(TestStickRemoved)
#include "test_stick_removed.moc"
