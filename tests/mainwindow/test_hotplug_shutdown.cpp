// Drives coming and going while the main window is open, and the window's
// close sequence, also in the middle of a stick update.

#include "app/cTray.h"
#include "app/statuspanel.h"
#include "format/Form1.h"
#include "format/fakeformatter.h"
#include "stick/cDrive.h"
#include "stick/devicewatcher.h"
#include "support/answeredmsgbox.h"
#include "support/mainwindowfixture.h"
#include "support/mountsandbox.h"
#include "support/testfiles.h"
#include "support/useradmin.h"
#include "ui_frmMain.h"
#include "update/download/networkaccess.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>

namespace {

// Runs the main window against a made-up sysroot and changes its mount table, to see the stick
// panel, the tray icon and the settings file follow. A test sets up the fixture's configuration,
// settings and disks first and then calls start(), because the window reads them from there on.
// Writing the mountinfo file plays the plugging and pulling; a second DeviceWatcher on the same
// sysroot tells the test that a change was seen. The close tests end the window in the middle of a
// download, a format or the start-up check and then wait long enough for a late effect to show.
constexpr int kWaitMs = 20000;
// Most tests here leave the start-up check out.
constexpr int kNoStartupCheck = 600000;
// A path inside the sysroot: the tests reach the real folder through sysroot.at().
const QString kMountPoint = QStringLiteral("/media/anna/ORVSTICK");
const QString kTable = QStringLiteral("/proc/self/mountinfo");

// The real mount table can change only in a mount namespace of our own,
// entered before any thread runs.

// The stick's disk exists in sysfs; whether it is mounted is up to the test.
void addStickDisk(MainWindowFixture& fixture) {
    fixture.sysroot.addDisk("sdb", "8:16", true, 2048 * 64);
    fixture.sysroot.addPartition("sdb", "sdb1", "8:17", 2048 * 63);
    // A card reader, so that a card mounted later is a volume of a disk.
    fixture.sysroot.addDisk("mmcblk0", "179:0", false, 2048 * 32);
    fixture.sysroot.addPartition("mmcblk0", "mmcblk0p1", "179:1", 2048 * 31);
}

// The device number 8:17 ties the mount to the partition sdb1, so addStickDisk() has to run first.
void mountStick(MainWindowFixture& fixture) {
    fixture.sysroot.addMount("8:17", kMountPoint, "vfat", "/dev/sdb1");
}

// The slash at the end belongs to the result: the window shows the root with it, and callers
// append file names directly.
QString stickRoot(const MainWindowFixture& fixture) {
    return fixture.sysroot.at(kMountPoint) + u'/';
}

// Status text, drive root and capacity must all fit, so a panel that is only partly filled does
// not pass.
bool showsStick(frmMain& window, const MainWindowFixture& fixture) {
    return window.statusPanel1().text() == u"USB Stick" &&
           window.ui().lblLW->text() == stickRoot(fixture) &&
           !window.ui().lblHDSize->text().isEmpty();
}

// The size and file system fields must be empty too: a new status text over old stick data does
// not count as no stick.
bool showsNoStick(frmMain& window) {
    return window.statusPanel1().text() == u"No Stick" && window.ui().lblHDSize->text().isEmpty() &&
           window.ui().txtFAT->text().isEmpty();
}

// Temporary files may have no name until they are complete: what this
// process holds open below the folder counts as well.
QStringList temporaryFilesIn(const QString& folder) {
    QStringList found;
    for (const QString& name :
         QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (name.contains(u".part")) {
            found << name;
        }
    }
    // A file opened without a name appears only as a link in this folder, with a target below the
    // stick that no directory entry matches. QDir::System keeps such links in the list, since Qt
    // counts links with a missing target there.
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::Files | QDir::System)) {
        const QString target = QFile::symLinkTarget(fds.filePath(fd));
        // Callers pass the folder with its closing slash, so a neighbour whose name merely starts
        // the same way does not match.
        if (target.startsWith(folder)) {
            found << target;
        }
    }
    return found;
}

} // namespace

// Each test builds its own fixture, so no mount table, settings or window carries over to the next
// one.
class TestHotplugShutdown : public QObject {
    Q_OBJECT
private slots:
    void stickArrivesAndLeaves();
    void otherDriveLeavingEmptiesPanel();
    void withoutAutoDetectNothingChanges_data();
    void withoutAutoDetectNothingChanges();
    void realMountTableReachesWindow();
    void closeWritesSettingsAndUnhooks();
    void closeDuringDownloadStopsRun();
    void popupMenuRestoresAndEnds();
    void closeWhileWizardFormatsStaysClosed();
    void closeDuringStartupCheck_data();
    void closeDuringStartupCheck();
};

// Follows one stick through a full round: nothing there, mounted, unmounted. The panel and the
// tray icon have to change together, the icon from 103 to 104 and back, without a message.
void TestHotplugShutdown::stickArrivesAndLeaves() {
    MainWindowFixture fixture;
    fixture.config.startupDelayMs = kNoStartupCheck;
    // The first number is chkAuto, the second the index of cmbSize. With chkAuto at 1 the window
    // follows drive changes by itself.
    writeSettings(fixture, 1, 0);
    addStickDisk(fixture);
    // Kept from before the mount; writing these bytes back later is the unmount.
    const QByteArray unmounted = readAll(fixture.sysroot.at(kTable));
    frmMain& window = fixture.start();
    QVERIFY(window.AutoDetect());
    QVERIFY(window.hooked());
    QVERIFY(showsNoStick(window));
    QCOMPARE(window.tray().TrayIcon_IconHandle(), 103);

    mountStick(fixture);
    // The change arrives through the event loop, so the state is polled and not checked once.
    QTRY_VERIFY_WITH_TIMEOUT(showsStick(window, fixture), kWaitMs);
    QCOMPARE(window.tray().TrayIcon_IconHandle(), 104);

    fixture.sysroot.writeFile(kTable, unmounted);
    QTRY_VERIFY_WITH_TIMEOUT(showsNoStick(window), kWaitMs);
    QCOMPARE(window.tray().TrayIcon_IconHandle(), 103);
    QVERIFY(fixture.messages.calls.isEmpty());
}

// The removal of some other drive empties the panel even though the stick is still mounted.
// Arrival of that drive leaves the stick shown, and a search by hand brings it back after the
// removal.
void TestHotplugShutdown::otherDriveLeavingEmptiesPanel() {
    MainWindowFixture fixture;
    fixture.config.startupDelayMs = kNoStartupCheck;
    writeSettings(fixture, 1, 0);
    addStickDisk(fixture);
    mountStick(fixture);
    // Taken with the stick mounted and before the card is, so restoring it removes the card alone.
    const QByteArray stickOnly = readAll(fixture.sysroot.at(kTable));
    // Stands beside the window's own watcher and gives the test a signal to wait for where the
    // panel is expected not to change.
    DeviceWatcher witness(fixture.sysroot.path());
    QSignalSpy arrived(&witness, &DeviceWatcher::deviceArrived);
    frmMain& window = fixture.start();
    QVERIFY(showsStick(window, fixture));

    // A memory card comes and goes while the stick stays.
    fixture.sysroot.addMount("179:1", "/media/anna/CARD", "vfat", "/dev/mmcblk0p1");
    QVERIFY(arrived.wait(kWaitMs));
    QVERIFY(showsStick(window, fixture));
    fixture.sysroot.writeFile(kTable, stickOnly);
    QTRY_VERIFY_WITH_TIMEOUT(showsNoStick(window), kWaitMs);

    // A search finds the stick that stayed.
    QVERIFY(clickSearch(window));
    QVERIFY(showsStick(window, fixture));
}

void TestHotplugShutdown::withoutAutoDetectNothingChanges_data() {
    QTest::addColumn<bool>("mountedAtStart");
    QTest::newRow("stick plugged in") << false;
    QTest::newRow("stick pulled out") << true;
}

// With chkAuto off, a change in the mount table must leave the panel as it was, in both
// directions. Ticking the box afterwards makes the same window follow the next change.
void TestHotplugShutdown::withoutAutoDetectNothingChanges() {
    QFETCH(bool, mountedAtStart);
    MainWindowFixture fixture;
    fixture.config.startupDelayMs = kNoStartupCheck;
    writeSettings(fixture, 0, 0);
    addStickDisk(fixture);
    const QByteArray unmounted = readAll(fixture.sysroot.at(kTable));
    mountStick(fixture);
    const QByteArray mounted = readAll(fixture.sysroot.at(kTable));
    // Both tables were recorded above, so the row only picks which one the window starts with; the
    // other one is written later as the change.
    fixture.sysroot.writeFile(kTable, mountedAtStart ? mounted : unmounted);
    // Sees the same table changes as the window, in the same pass of the event loop.
    DeviceWatcher witness(fixture.sysroot.path());
    QSignalSpy arrived(&witness, &DeviceWatcher::deviceArrived);
    QSignalSpy removed(&witness, &DeviceWatcher::deviceRemoved);
    frmMain& window = fixture.start();
    QVERIFY(!window.AutoDetect());
    QVERIFY(mountedAtStart ? showsStick(window, fixture) : showsNoStick(window));
    // The window looks at each change on its own: the test waits for that look,
    // since changes that come while it looks are seen together.
    QSignalSpy windowLooked(window.deviceWatcher(), &DeviceWatcher::settled);

    fixture.sysroot.writeFile(kTable, mountedAtStart ? unmounted : mounted);
    // The row decides the signal: a table that loses the stick gives a removal, one that gains it
    // an arrival.
    QVERIFY((mountedAtStart ? removed : arrived).wait(kWaitMs));
    QTRY_VERIFY_WITH_TIMEOUT(windowLooked.count() > 0, kWaitMs);
    // Nothing is expected to happen, so there is no signal for it; the pause gives a wrongly
    // followed change time to reach the panel.
    QTest::qWait(100);
    QVERIFY(mountedAtStart ? showsStick(window, fixture) : showsNoStick(window));

    // Switched on, the next changes are followed: the stick with a card, then nothing.
    window.ui().chkAuto->setChecked(true);
    QVERIFY(window.AutoDetect());
    // Both spies already hold signals from the first change. Without clearing, the count check
    // below would pass before the window had looked at the card.
    arrived.clear();
    windowLooked.clear();
    // In the row that starts without a stick, the table already lists the stick while the panel
    // shows none. The card's arrival is what makes the window look and find it.
    fixture.sysroot.addMount("179:1", "/media/anna/CARD", "vfat", "/dev/mmcblk0p1");
    QVERIFY(arrived.wait(kWaitMs));
    QTRY_VERIFY_WITH_TIMEOUT(windowLooked.count() > 0, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(showsStick(window, fixture), kWaitMs);
    fixture.sysroot.writeFile(kTable, unmounted);
    QTRY_VERIFY_WITH_TIMEOUT(showsNoStick(window), kWaitMs);
}

// Points the window at the system's own mount table and changes that with mount and umount2. Where
// no mount namespace is to be had the test is skipped with the reason.
void TestHotplugShutdown::realMountTableReachesWindow() {
    if (!mountsandbox::unavailableReason().isEmpty()) {
        QSKIP(qPrintable("changing the real mount table needs a mount namespace: " +
                         mountsandbox::unavailableReason()));
    }
    MainWindowFixture fixture;
    fixture.config.startupDelayMs = kNoStartupCheck;
    // Has to be set before start(), so that the window's watcher follows the real
    // /proc/self/mountinfo and not the copy in the fixture.
    fixture.config.sysroot = QStringLiteral("/");
    writeSettings(fixture, 1, 0);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    frmMain& window = fixture.start();
    QVERIFY(window.hooked());

    // A tmpfs is no device: its mount and unmount leave the panel alone.
    const QByteArray path = QFile::encodeName(folder.path());
    QSignalSpy settled(window.deviceWatcher(), &DeviceWatcher::settled);
    // A text the window does not write itself. If the panel were filled or emptied on a mount, the
    // marker would be gone.
    window.statusPanel1().set("Marke", true, {});
    QVERIFY2(::mount("tmpfs", path.constData(), "tmpfs", 0, "size=1m") == 0, strerror(errno));
    // The settled signal shows that the window has looked at the table, so the marker is checked
    // after that look and not before it.
    QVERIFY(settled.wait(kWaitMs));
    QCOMPARE(window.statusPanel1().text(), QString("Marke"));
    QVERIFY2(::umount2(path.constData(), 0) == 0, strerror(errno));
    QVERIFY(settled.wait(kWaitMs));
    QCOMPARE(window.statusPanel1().text(), QString("Marke"));
}

// The two controls are changed without saving, so the values found in the file can only come from
// the close. The window object lives on in the fixture, which lets its labels be read afterwards.
void TestHotplugShutdown::closeWritesSettingsAndUnhooks() {
    MainWindowFixture fixture;
    fixture.config.startupDelayMs = kNoStartupCheck;
    writeSettings(fixture, 1, 1);
    addStickDisk(fixture);
    mountStick(fixture);
    frmMain& window = fixture.start();
    QVERIFY(window.ui().chkAuto->isChecked());
    QCOMPARE(window.ui().cmbSize->currentText(), QString("GB"));
    window.ui().chkAuto->setChecked(false);
    window.ui().cmbSize->setCurrentIndex(0);

    QVERIFY(window.close());

    QVERIFY(!window.isVisible());
    QVERIFY(!window.hooked());
    // Compared byte for byte: section name, key order and CRLF line ends are part of the check.
    // The start values were 1 and 1, the expected ones are 0 and 0.
    QCOMPARE(readAll(fixture.programFile("Settings.ini")),
             QByteArray("[USB Tool]\r\nchkAuto=0\r\ncmbSize=0\r\n"));
    QVERIFY(fixture.messages.calls.isEmpty());

    // After the close a drive change reaches nothing.
    DeviceWatcher witness(fixture.sysroot.path());
    QSignalSpy removed(&witness, &DeviceWatcher::deviceRemoved);
    // An empty table takes every mount away. The witness reports it, while the closed window keeps
    // the text it had.
    fixture.sysroot.writeFile(kTable, {});
    QVERIFY(removed.wait(kWaitMs));
    QCOMPARE(window.statusPanel1().text(), QString("USB Stick"));
}

// The firmware download is held up halfway and the window closed on it. The run must end as
// aborted within the close itself, with the old firmware intact and no temporary file left. The
// start-up check is left on here, because it loads the catalogue the update needs.
void TestHotplugShutdown::closeDuringDownloadStopsRun() {
    MainWindowFixture fixture;
    addStickDisk(fixture);
    mountStick(fixture);
    const QString root = stickRoot(fixture);
    writeAll(root + "fw4.bin", "alte Firmware");
    fixture.serveCatalogue(catalogueLines(
        {{4,
          {"Aurora HD", "aurora_hd.bmp", "fw4.bin", "01.10.2026", "", "at4.sdx", "02.10.2026"}}}));
    TestResponse stalled;
    stalled.body = QByteArray(200 * 1024, '\x5a');
    // 50 KiB of the 200 KiB arrive before the answer stops, so the run has a temporary file open
    // when the close comes.
    stalled.stallAfter = 50 * 1024;
    fixture.script("fw4.bin.txt", stalled);
    // The list is on offer as well, so that a run which went on after the firmware would show up
    // as a request for it.
    fixture.serve("at4.sdx.txt", "Liste");
    // Long enough not to end the download before the close; short enough
    // that a download left running would report within the wait below.
    const RunDownloadStallLimit limit(fixture, 3000);
    frmMain& window = fixture.start();
    QSignalSpy loaded(&window, &frmMain::checkUpdatesFinished);
    // The update button needs the loaded catalogue, so the click waits for the check to finish.
    QVERIFY(loaded.wait(kWaitMs));
    QSignalSpy finished(&window, &frmMain::updateRunFinished);

    QTest::mouseClick(window.ui().cmdChoose, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(window.statusPanel2().text().startsWith(u"Firmware-Update "), kWaitMs);
    QVERIFY(window.updateRun()->running());
    // Makes sure there is something to clean up; otherwise the empty list after the close would
    // prove nothing.
    QVERIFY(!temporaryFilesIn(root).isEmpty());

    QVERIFY(window.close());

    // Checked straight after close() with no event loop in between: the run has reported its end
    // before close() returns.
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().value<StickUpdateOutcome>(), StickUpdateOutcome::Aborted);
    QVERIFY(temporaryFilesIn(root).isEmpty());
    QCOMPARE(readAll(root + "fw4.bin"), QByteArray("alte Firmware"));
    QVERIFY(QFile::exists(fixture.programFile("Settings.ini")));
    QVERIFY(!window.isVisible());
    // Longer than the stall limit of 3000 ms, so a download still alive would have failed and
    // reported by now.
    QTest::qWait(3500);
    // Only the confirmation: no failure reported after the close, nothing opened.
    QCOMPARE(fixture.messages.calls.size(), 1);
    QCOMPARE(fixture.messages.calls.first().title, QString("Wollen Sie updaten ?"));
    QVERIFY(fixture.urls.opened.isEmpty());
    QCOMPARE(fixture.requestsFor("at4.sdx.txt"), 0);
    QCOMPARE(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"fw4.bin"});
}

// Triggers the menu actions directly. mnuPopup_0 brings a minimized window back to normal size,
// and mnuPopup_3 goes through the same ending as a close: hidden, unhooked, settings written.
void TestHotplugShutdown::popupMenuRestoresAndEnds() {
    MainWindowFixture fixture;
    fixture.config.startupDelayMs = kNoStartupCheck;
    frmMain& window = fixture.start();
    window.showMinimized();
    // Qt counts a minimized window as visible, so the check after the restore also asks
    // isMinimized().
    QVERIFY(window.isVisible());

    window.ui().mnuPopup_0->trigger();
    QVERIFY(window.isVisible());
    QVERIFY(!window.isMinimized());
    QVERIFY(!window.isMaximized());

    window.ui().mnuPopup_3->trigger();
    QVERIFY(!window.isVisible());
    QVERIFY(!window.hooked());
    QVERIFY(QFile::exists(fixture.programFile("Settings.ini")));
}

void TestHotplugShutdown::closeWhileWizardFormatsStaysClosed() {
    if (!IsUserAdmin()) {
        QSKIP("the wizard formats only with administrator rights");
    }
    // Declared before the fixture and therefore destroyed after it: the program folder the window
    // was given outlasts the window.
    const FakeFormatter formatter("Done", "1");
    MainWindowFixture fixture;
    fixture.config.startupDelayMs = kNoStartupCheck;
    fixture.config.programFolder = formatter.folder();
    frmMain& window = fixture.start();
    window.cmdtest_Click();
    auto* wizard = window.findChild<Form1*>();
    QVERIFY(wizard);
    // Shortens the wizard's polling so that the new disk is noticed soon.
    wizard->setTimerInterval(50);
    wizard->Command1_Click();
    // Step 1 waits for a drive to appear. The disk is added only after this point, so that the
    // wizard sees it as new and moves on to step 2.
    QCOMPARE(wizard->iStep(), 1);
    // Big enough for FAT32 with 32 KB clusters, which the wizard checks first.
    fixture.sysroot.addDisk("sdc", "8:32", false, 2049 * 2048, "Testplatte");
    QTRY_COMPARE_WITH_TIMEOUT(wizard->iStep(), 2, kWaitMs);
    wizard->Command1_Click();
    QVERIFY(wizard->isFormatting());

    // The close goes on while the formatter runs; its end must not bring the
    // released window back.
    window.close();
    QVERIFY(!window.isVisible());
    // The wait runs the event loop, which is where the end of the formatter gets handled. The
    // checks after it show that the closing message still comes but neither window reappears.
    QTRY_VERIFY_WITH_TIMEOUT(!wizard->isFormatting(), kWaitMs);
    QVERIFY(fixture.messages.prompts().contains("Formatierung abgeschlossen."));
    QVERIFY(!window.isVisible());
    QVERIFY(!wizard->isVisible());
}

void TestHotplugShutdown::closeDuringStartupCheck_data() {
    // The value is both the row's case and, for the two message rows, the title of the box during
    // which the window is closed.
    QTest::addColumn<QString>("when");
    QTest::newRow("no connection message open") << "Verbindungs-Fehler";
    QTest::newRow("other version message open") << "Version abgelaufen.";
    QTest::newRow("news being fetched") << "news";
}

// "Beenden" while the start-up check is under way: the check ends with the
// window and reaches nothing of it afterwards.
void TestHotplugShutdown::closeDuringStartupCheck() {
    QFETCH(QString, when);
    MainWindowFixture fixture;
    addStickDisk(fixture);
    mountStick(fixture);
    if (when == u"Version abgelaufen.") {
        // The served version picks the branch of the check: 1.6 raises the message about another
        // version, 1.5 lets it go on to the news. In the row without a connection nothing is
        // served at all.
        fixture.serve("usb-version.txt", "1.6");
    } else if (when == u"news") {
        fixture.serve("usb-version.txt", "1.5");
        TestResponse slow;
        slow.body = "Eins;Zwei;Drei;Vier";
        // Leaves half a second in which the request is out and unanswered; the window is closed in
        // that gap.
        slow.delayMs = 500;
        fixture.script("usb-news.csv", slow);
        fixture.serve("usb-list.csv", catalogueLines({{4, {"Aurora HD", "", "fw4.bin"}}}));
    }
    AnsweredMsgBoxes boxes;
    frmMain& window = fixture.start();
    // Runs while the box is open, so the close happens inside the check's own call. The handler
    // needs the window and is therefore set after start(); the answer it returns closes the box.
    boxes.whileOpen([&](const MsgBoxCall& call) {
        if (call.title == when) {
            window.ui().mnuPopup_3->trigger();
        }
        return int(vbOK);
    });
    if (when == u"news") {
        QTRY_COMPARE_WITH_TIMEOUT(fixture.requestsFor("usb-news.csv"), 1, kWaitMs);
        window.ui().mnuPopup_3->trigger();
        // Outlasts the 500 ms delay, so a late answer would have been handled by now. The news
        // label must still be empty and the catalogue, next in line, not requested.
        QTest::qWait(800);
        QCOMPARE(window.lbl_news(0).text(), QString());
        QCOMPARE(fixture.requestsFor("usb-list.csv"), 0);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(!boxes.calls.isEmpty(), kWaitMs);
        // The box has to be gone and the nested event loop left before the check can go on; only
        // then does it mean anything that no second box follows.
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeModalWidget() == nullptr, kWaitMs);
        QTest::qWait(200);
        QCOMPARE(boxes.titles(), QStringList{when});
    }
    QVERIFY(!window.isVisible());
    QVERIFY(!window.hooked());
    // Neither ending of the check may have written its result into the status bar after the close.
    QVERIFY(window.statusPanel2().text() != u"Keine Internetverbindung");
    QVERIFY(window.statusPanel2().text() != u"Updates geladen.");
}

int main(int argc, char* argv[]) {
    // QTEST_MAIN would create the QApplication first, and that may start threads. Entering the
    // namespace comes before it, hence a main() written out here.
    mountsandbox::enter();
    QApplication app(argc, argv);
    TestHotplugShutdown test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_hotplug_shutdown.moc"
