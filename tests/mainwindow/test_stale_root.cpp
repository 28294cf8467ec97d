// A stick unmounted while automatic detection is off leaves its folder behind:
// that folder is the PC's own disk, never the stick.

#include "app/statuspanel.h"
#include "stick/cDrive.h"
#include "support/mainwindowfixture.h"
#include "support/mountsandbox.h"
#include "support/testfiles.h"
#include "ui_frmMain.h"

#include <QApplication>
#include <QFile>
#include <QTest>

namespace {

const QString kMountPoint = QStringLiteral("/media/anna/ORVSTICK");
const QString kTable = QStringLiteral("/proc/self/mountinfo");

} // namespace

class TestStaleRoot : public QObject {
    Q_OBJECT
private slots:
    void unmountedStickIsMissing();
};

void TestStaleRoot::unmountedStickIsMissing() {
    if (!mountsandbox::unavailableReason().isEmpty()) {
        QSKIP(qPrintable("needs a mount namespace: " + mountsandbox::unavailableReason()));
    }
    MainWindowFixture fixture;
    fixture.config.startupDelayMs = 600000;
    writeSettings(fixture, 0, 0);
    // Taken before addStick, so that writing it back later gives a table that knows nothing of the
    // stick.
    const QByteArray withoutStick = readAll(fixture.sysroot.at(kTable));
    const QString root = addStick(fixture.sysroot, "sdb", 1, kMountPoint, "ORVSTICK");
    // The tmpfs covers the folder the table names as the mount point. What is written below root
    // therefore lands on the medium and goes with it. The pointer lets the test unmount in the
    // middle.
    auto medium = std::make_unique<mountsandbox::Tmpfs>(fixture.sysroot.at(kMountPoint),
                                                        QStringLiteral("size=64m"));
    QVERIFY2(medium->isMounted(), qPrintable(medium->error()));
    writeAll(root + "firmware.bin", "auf dem Stick");

    frmMain& window = fixture.start();
    Ui::frmMain& ui = window.ui();
    QCOMPARE(ui.lblLW->text(), root);
    QCOMPARE(ui.lblHDSize->text(), formatCapacity(64.0, 0));
    QVERIFY(window.drive().mp_PathExists(root + "firmware.bin"));

    // Unmounted: the table forgets it, the folder stays, and something of the
    // PC's disk lies there now.
    medium.reset();
    fixture.sysroot.writeFile(kTable, withoutStick);
    writeAll(root + "firmware.bin", "auf der Festplatte");

    // The answer has to come through the event loop: wait() counts only signals that arrive while
    // it waits.
    QSignalSpy lookedAgain(&window, &frmMain::stickLookedAgain);
    ui.cmbSize->setCurrentIndex(1);
    QVERIFY(lookedAgain.wait());
    // The folder lies on a disk with a real capacity, so a size taken from the bare path would not
    // be zero here.
    QCOMPARE(ui.lblHDSize->text(), formatCapacity(0.0, 1));
    QCOMPARE(ui.lblHDFree->text(), formatCapacity(0.0, 1));
    QVERIFY(!window.drive().mp_PathExists(root + "firmware.bin"));
    QVERIFY(!window.drive().mp_PathExists(root));

    // Typing enables the button, so the click below really asks for a save. The missing USB.ini is
    // then a refusal and not a click without effect.
    QTest::keyClicks(ui.txtOpenPath, "Firmware");
    QVERIFY(ui.cmdSaveOnStick->isEnabled());
    QTest::mouseClick(ui.cmdSaveOnStick, Qt::LeftButton);
    QVERIFY(!QFile::exists(root + "USB.ini"));

    // A new search knows the stick is gone.
    QVERIFY(clickSearch(window));
    QCOMPARE(window.statusPanel1().text(), QString("No Stick"));
    // Closing is checked too, since the typed path was never stored.
    window.close();
    QVERIFY(!QFile::exists(root + "USB.ini"));
}

int main(int argc, char* argv[]) {
    // The result is not checked here: the test asks unavailableReason() and skips itself.
    mountsandbox::enter();
    QApplication app(argc, argv);
    TestStaleRoot test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_stale_root.moc"
