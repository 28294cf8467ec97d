// A stick whose queries hang: the stick panel asks the medium nothing on the
// window's thread, closing never waits for a look, and a look that comes back
// too late shows nothing.

#include "app/statuspanel.h"
#include "stick/cDrive.h"
#include "stick/frmAuswahl.h"
#include "support/mainwindowfixture.h"
#include "support/mountsandbox.h"
#include "support/overridablevolumes.h"
#include "ui_frmMain.h"

#include <QApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTreeWidget>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

// Gives the main window a volume service whose answers can be held back, and watches what the
// window does meanwhile. A Gate stops the calling thread until the test opens it. One service
// holds only questions asked on the window's thread, the other holds every look at the drives. The
// tests build the window themselves, close the gate, act on the window as a user would, and then
// open the gate to see whether the late answer is shown or dropped. Gate and counters are shared
// through pointers, so test and service see the same ones.
const QString kStickMount = QStringLiteral("/media/anna/ORVSTICK");

// Holds whoever passes while it is closed: a hung stick. Never for longer than
// 20 s, so that a build that does wait shows as a failure, not a hang.
class Gate {
public:
    // Counts the caller as waiting for as long as it is held; with the gate open it goes straight
    // through. The result of wait_for is ignored, so after the time limit the caller carries on as
    // if the gate had opened.
    void pass() {
        std::unique_lock lock(m_mutex);
        ++m_waiting;
        m_opened.wait_for(lock, std::chrono::seconds(20), [this] { return m_open; });
        --m_waiting;
    }
    // The flag changes under the lock so that a waiter cannot miss it between its test and its
    // sleep. All waiters are woken, since several looks may be held at once.
    void setOpen(bool open) {
        {
            const std::lock_guard lock(m_mutex);
            m_open = open;
        }
        m_opened.notify_all();
    }
    // Lets a test see that a look has reached the gate and is still held there. It locks because
    // looks pass on other threads.
    int waiting() {
        const std::lock_guard lock(m_mutex);
        return m_waiting;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_opened;
    // Open from the start, so a window can make its first look undisturbed unless the test closes
    // the gate beforehand.
    bool m_open = true;
    int m_waiting = 0;
};

bool onWindowThread() {
    return QThread::currentThread() == qApp->thread();
}

// Space and volume information asked of the stick from the window's thread hang
// there and are counted.
struct PerRootQueries {
    // Copies of this struct go into the hooks of the service. Through the shared pointers they use
    // the same gate and counter as the test's own copy.
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    std::shared_ptr<std::atomic<int>> onWindowThread = std::make_shared<std::atomic<int>>(0);
};

// Builds a service that answers truthfully but punishes a question asked on the window's thread:
// it is counted and then held at the gate. The same question from a worker thread goes straight
// through to the real service.
std::unique_ptr<OverridableVolumes> hangingPerRootQueries(const QString& sysroot,
                                                          const PerRootQueries& queries) {
    auto service = std::make_unique<OverridableVolumes>(sysroot.toStdString());
    volumes::VolumeService& real = *service->real();
    auto hangHere = [queries] {
        if (onWindowThread()) {
            ++*queries.onWindowThread;
            queries.gate->pass();
        }
    };
    service->onDiskSpace = [hangHere, &real](const std::string& root) {
        hangHere();
        return real.diskSpace(root);
    };
    service->onVolumeInformation = [hangHere, &real](const std::string& root) {
        hangHere();
        return real.volumeInformation(root);
    };
    // Closed before the window exists, so that the queries of its start-up are covered too.
    queries.gate->setOpen(false);
    return service;
}

// Every look hangs while the gate is closed; ended counts the looks that came back.
// afterTheTable: the look has read which drives there are and hangs on one.
struct HangingLooks {
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    std::shared_ptr<std::atomic<int>> ended = std::make_shared<std::atomic<int>>(0);
    bool afterTheTable = false;
};

// Wraps takeInventory() so that each look stops at the gate either before or after the real
// inventory is taken. The struct is captured by value: gate and counter stay shared, but
// afterTheTable is fixed here and has to be set before the call.
std::unique_ptr<OverridableVolumes> hangingLooks(const QString& sysroot,
                                                 const HangingLooks& looks) {
    auto service = std::make_unique<OverridableVolumes>(sysroot.toStdString());
    volumes::VolumeService& real = *service->real();
    service->onTakeInventory = [looks, &real](volumes::InventoryParts parts) {
        if (!looks.afterTheTable) {
            looks.gate->pass();
        }
        // What the look found is settled at this point. Held after it, the look comes back with an
        // old picture of the drives, whatever was mounted in the meantime.
        volumes::DriveInventory inventory = real.takeInventory(parts);
        if (looks.afterTheTable) {
            looks.gate->pass();
        }
        ++*looks.ended;
        return inventory;
    };
    return service;
}

// Through its start-up check, which found the catalogue.
bool waitForCheck(frmMain& window) {
    // The spy hears only what is emitted from now on, so this must be called before the event loop
    // has let the check finish.
    QSignalSpy checked(&window, &frmMain::checkUpdatesFinished);
    return checked.wait() &&
           checked.first().first().value<CheckUpdatesOutcome>() == CheckUpdatesOutcome::Loaded;
}

// Skips choosers that exist but are hidden, and gives null while none is open; callers poll it
// until one appears.
frmAuswahl* chooserOf(frmMain& window) {
    for (frmAuswahl* chooser : window.findChildren<frmAuswahl*>()) {
        if (chooser->isVisible()) {
            return chooser;
        }
    }
    return nullptr;
}

} // namespace

class TestHungStick : public QObject {
    Q_OBJECT
private slots:
    void panelAsksNothingOnWindowThread_data();
    void panelAsksNothingOnWindowThread();
    void lateLookIsDropped_data();
    void lateLookIsDropped();
    void typingDuringHandOverStays_data();
    void typingDuringHandOverStays();
    void hungAtStartUp_data();
    void hungAtStartUp();
    void realHungMount();
};

void TestHungStick::panelAsksNothingOnWindowThread_data() {
    QTest::addColumn<QString>("path");
    for (const char* path : {"start-up", "search", "chooser hand-over", "unit change"}) {
        QTest::newRow(path) << QString::fromLatin1(path);
    }
}

// Takes the window through one of four ways of filling the panel while the gate is closed. All
// fields have to be filled and the count of questions on the window's thread has to stay at zero.
void TestHungStick::panelAsksNothingOnWindowThread() {
    QFETCH(QString, path);
    MainWindowFixture fixture;
    fixture.config.startupDelayMs = 600000;
    const QString root = addStick(fixture.sysroot, "sdb", 1, kStickMount, "ORVSTICK");
    writeAll(root + "USB.ini", "[Open]\r\nDir=\\Firmware\r\n");
    // Where the chooser is used, the second stick is the one picked, and the expected values below
    // change with it.
    QString shownRoot = root;
    if (path == u"chooser hand-over") {
        shownRoot = addStick(fixture.sysroot, "sdc", 2, "/media/anna/ZWEITER", "ZWEITER");
        writeAll(shownRoot + "USB.ini", "[Open]\r\nDir=\\ZweiDir\r\n");
    }
    const PerRootQueries queries;
    // Built by hand and not through fixture.start(), because the window has to get the wrapped
    // service.
    fixture.window = std::make_unique<frmMain>(
        fixture.config, hangingPerRootQueries(fixture.sysroot.path(), queries));
    frmMain& window = *fixture.window;
    window.show();
    Ui::frmMain& ui = window.ui();

    if (path == u"search") {
        QVERIFY(clickSearch(window));
    } else if (path == u"chooser hand-over") {
        QTRY_VERIFY(chooserOf(window) != nullptr);
        frmAuswahl& chooser = *chooserOf(window);
        QTreeWidget& list = *chooser.findChild<QTreeWidget*>(QStringLiteral("ListView1"));
        QTreeWidgetItem* second = list.findItems(shownRoot, Qt::MatchExactly, 0).value(0);
        QVERIFY(second != nullptr);
        // The list takes its mouse events on the viewport, and visualItemRect() gives positions in
        // the viewport's coordinates.
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                          list.visualItemRect(second).center());
        // Set up before the click, so that a signal sent during it is not missed.
        QSignalSpy lookedAgain(&window, &frmMain::stickLookedAgain);
        QTest::mouseClick(chooser.findChild<QPushButton*>(QStringLiteral("cmdOK")), Qt::LeftButton);
        QVERIFY(lookedAgain.wait());
        // The signal carries whether the look was shown; true means that its result went into the
        // panel.
        QCOMPARE(lookedAgain.first().first().toBool(), true);
    } else if (path == u"unit change") {
        QSignalSpy lookedAgain(&window, &frmMain::stickLookedAgain);
        ui.cmbSize->setCurrentIndex(1);
        QVERIFY(lookedAgain.wait());
        QCOMPARE(ui.lblSize_0->text(), QString("GB"));
    }

    // The main check. The gate would also have held such a question for up to 20 s, so a mistake
    // shows as a slow test as well.
    QCOMPARE(queries.onWindowThread->load(), 0);
    QCOMPARE(ui.lblLW->text(), shownRoot);
    QCOMPARE(window.statusPanel1().text(), QString("USB Stick"));
    QCOMPARE(ui.txtDT_Cap->text(),
             path == u"chooser hand-over" ? QString("ZWEITER") : QString("ORVSTICK"));
    QCOMPARE(ui.txtFAT->text(), QString("FAT32"));
    // The folder comes from the Dir entry in the stick's USB.ini, without the leading backslash:
    // "\Firmware" is shown as "Firmware".
    QCOMPARE(ui.txtOpenPath->text(),
             path == u"chooser hand-over" ? QString("ZweiDir") : QString("Firmware"));
    QVERIFY(!ui.lblHDSize->text().isEmpty());
    QVERIFY(!ui.lblHDFree->text().isEmpty());
    // The gate is still closed while the window is destroyed, so a question asked from there would
    // hold the test up.
    fixture.window.reset();
    queries.gate->setOpen(true);
}

void TestHungStick::lateLookIsDropped_data() {
    QTest::addColumn<QString>("meanwhile");
    QTest::newRow("window closed") << "window closed";
    QTest::newRow("stick removed") << "stick removed";
}

// Starts a second look by changing the unit, holds it, and then closes the window or takes the
// stick away. When the look finally comes back it must report false and leave the panel alone.
void TestHungStick::lateLookIsDropped() {
    QFETCH(QString, meanwhile);
    MainWindowFixture fixture;
    fixture.config.startupDelayMs = 600000;
    writeSettings(fixture, 1, 0); // a removal reaches the panel
    const QString root = addStick(fixture.sysroot, "sdb", 1, kStickMount, "ORVSTICK");
    const HangingLooks looks;
    fixture.window =
        std::make_unique<frmMain>(fixture.config, hangingLooks(fixture.sysroot.path(), looks));
    frmMain& window = *fixture.window;
    window.show();
    Ui::frmMain& ui = window.ui();
    QCOMPARE(ui.lblLW->text(), root);
    // The start has its own look; the count at the end is measured from here.
    const int endedAtStart = looks.ended->load();

    // The stick hangs while it is looked at again for the new unit; the panel
    // shows the unit at once.
    looks.gate->setOpen(false);
    ui.cmbSize->setCurrentIndex(1);
    QCOMPARE(ui.lblSize_0->text(), QString("GB"));
    const double gib = 1024.0 * 1024.0 * 1024.0;
    QVERIFY(window.drive().TotalSpace() > 0);
    // The number in the new unit is worked out from the byte count the window already has:
    // TotalSpace() divided by 1024 cubed, with one decimal place. Nothing has to be asked of the
    // stick for it.
    QCOMPARE(ui.lblHDSize->text(), formatCapacity(window.drive().TotalSpace() / gib, 1));
    QVERIFY(window.isLookingAgain());
    // The look has to be held at the gate before the next steps, or the test would not be checking
    // a window with a hung look.
    QTRY_COMPARE(looks.gate->waiting(), 1);
    // The window goes on: a timer fires, typing reaches the panel.
    bool fired = false;
    // A timer of 0 ms fires as soon as the event loop turns, which shows that the window's thread
    // is not blocked.
    QTimer::singleShot(0, &window, [&fired] { fired = true; });
    QTRY_VERIFY(fired);
    QTest::keyClicks(ui.txtDT_Cap, "X");
    QCOMPARE(ui.txtDT_Cap->text(), QString("ORVSTICKX"));

    QSignalSpy lookedAgain(&window, &frmMain::stickLookedAgain);
    if (meanwhile == u"window closed") {
        QVERIFY(window.close());
        // Closed while the look still hangs: the close did not wait for it.
        QCOMPARE(looks.gate->waiting(), 1);
    } else {
        // The removal is reported directly and the stick stays in the mount table. The held look
        // therefore finds the stick, and showing its result would wrongly fill the panel again.
        window.MainWindowProc(frmMain::DeviceEvent::RemoveComplete);
        QCOMPARE(window.statusPanel1().text(), QString("No Stick"));
    }
    looks.gate->setOpen(true);
    QVERIFY(lookedAgain.wait());
    // False tells that the look ended but its result was dropped. The signal comes even after the
    // window was closed.
    QCOMPARE(lookedAgain.first().first().toBool(), false);
    if (meanwhile == u"stick removed") {
        QCOMPARE(window.statusPanel1().text(), QString("No Stick"));
        QCOMPARE(ui.lblHDSize->text(), QString());
        QCOMPARE(ui.lblHDFree->text(), QString());
        QCOMPARE(ui.txtDT_Cap->text(), QString());
    }
    // Exactly one more look than at the start: the dropped one is not followed by another.
    QTRY_COMPARE(looks.ended->load(), endedAtStart + 1);
    QVERIFY(!window.isLookingAgain());
}

void TestHungStick::typingDuringHandOverStays_data() {
    QTest::addColumn<bool>("typed");
    QTest::newRow("nothing typed") << false;
    QTest::newRow("label and path typed") << true;
}

// The chosen stick is shown at once and again once its own look is back: what
// the user typed into the panel while that look hung stays.
void TestHungStick::typingDuringHandOverStays() {
    QFETCH(bool, typed);
    MainWindowFixture fixture;
    fixture.config.startupDelayMs = 600000;
    // Two sticks are mounted so that the window opens the chooser; the first of them is picked.
    const QString first = addStick(fixture.sysroot, "sdb", 1, "/media/anna/ERSTER", "ERSTER");
    addStick(fixture.sysroot, "sdc", 2, "/media/anna/ZWEITER", "ZWEITER");
    writeAll(first + "USB.ini", "[Open]\r\nDir=\\EinsDir\r\n");
    const HangingLooks looks;
    fixture.window =
        std::make_unique<frmMain>(fixture.config, hangingLooks(fixture.sysroot.path(), looks));
    frmMain& window = *fixture.window;
    window.show();
    Ui::frmMain& ui = window.ui();
    QTRY_VERIFY(chooserOf(window) != nullptr);
    frmAuswahl& chooser = *chooserOf(window);
    QTreeWidget& list = *chooser.findChild<QTreeWidget*>(QStringLiteral("ListView1"));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                      list.visualItemRect(list.topLevelItem(0)).center());

    // Closed only now, after the start-up look has listed both sticks. The look made for the
    // chosen one is the first to be held.
    looks.gate->setOpen(false);
    QSignalSpy lookedAgain(&window, &frmMain::stickLookedAgain);
    QTest::mouseClick(chooser.findChild<QPushButton*>(QStringLiteral("cmdOK")), Qt::LeftButton);
    // Filled from what the start-up look had found, while the stick's own look is still on its
    // way.
    QCOMPARE(ui.lblLW->text(), first);
    QCOMPARE(ui.txtDT_Cap->text(), QString("ERSTER"));
    QTRY_COMPARE(looks.gate->waiting(), 1);
    // Changed on the stick while its look hangs.
    fixture.sysroot.addUdevData("8:17",
                                {"ID_FS_TYPE=vfat", "ID_FS_VERSION=FAT32", "ID_FS_LABEL_ENC=NEU"});
    // Label and folder now differ from what the panel shows, so the test can tell an old value
    // from a freshly read one.
    writeAll(first + "USB.ini", "[Open]\r\nDir=\\NeuDir\r\n");
    if (typed) {
        // The keys are added to the text already there, so "ERSTER" becomes "ERSTERX" and
        // "EinsDir" becomes "EinsDirY".
        QTest::keyClicks(ui.txtDT_Cap, "X");
        QTest::keyClicks(ui.txtOpenPath, "Y");
    }
    looks.gate->setOpen(true);
    QVERIFY(lookedAgain.wait());
    // The look counts as shown in both rows, even where the typed fields are kept.
    QCOMPARE(lookedAgain.first().first().toBool(), true);
    QCOMPARE(ui.lblLW->text(), first);
    // Untouched fields take the new values NEU and NeuDir; edited ones keep the user's text.
    QCOMPARE(ui.txtDT_Cap->text(), typed ? QString("ERSTERX") : QString("NEU"));
    QCOMPARE(ui.txtOpenPath->text(), typed ? QString("EinsDirY") : QString("NeuDir"));
    QCOMPARE(ui.txtFAT->text(), QString("FAT32"));
    // The edited folder has to stay marked as changed, and an untouched one must not be marked by
    // the refresh.
    QCOMPARE(window.PathChanged(), typed);
}

void TestHungStick::hungAtStartUp_data() {
    QTest::addColumn<bool>("hangs");
    QTest::addColumn<int>("sticks");
    QTest::addColumn<bool>("arrivesMeanwhile");
    QTest::addColumn<bool>("closedMeanwhile");
    QTest::newRow("answers in time") << false << 1 << false << false;
    QTest::newRow("one stick") << true << 1 << false << false;
    QTest::newRow("two sticks: the chooser") << true << 2 << false << false;
    QTest::newRow("a stick arrives meanwhile") << true << 0 << true << false;
    QTest::newRow("window closed meanwhile") << true << 1 << false << true;
}

// The stick hangs from before the window is made: the window is shown after
// the bound all the same and goes on (the update check, timers, closing); the
// look fills the panel when it comes. One that answers in time is shown at
// once, and only once.
void TestHungStick::hungAtStartUp() {
    QFETCH(bool, hangs);
    QFETCH(int, sticks);
    QFETCH(bool, arrivesMeanwhile);
    QFETCH(bool, closedMeanwhile);
    MainWindowFixture fixture;
    if (hangs) {
        // The rows that hang use the waiting time a default AppConfig has. The row that answers
        // keeps the one set by the fixture.
        fixture.config.startupLookWaitMs = AppConfig().startupLookWaitMs;
    }
    writeSettings(fixture, 1, 0); // arrivals reach the panel
    fixture.serveCatalogue(
        catalogueLines({{4,
                         {"Aurora HD", "aurora_hd.bmp", "fw4.bin", "01.10.2026", "Neu: EPG",
                          "at4.sdx", "02.10.2026", "de4.sdx", "03.10.2026"}}}));
    QString root;
    if (sticks >= 1) {
        root = addStick(fixture.sysroot, "sdb", 1, kStickMount, "ORVSTICK");
    }
    if (sticks >= 2) {
        addStick(fixture.sysroot, "sdc", 2, "/media/anna/ZWEITER", "ZWEITER");
    }
    HangingLooks looks;
    // The look reads the mount table first and hangs afterwards, so a stick added during the hang
    // is missing from its result.
    looks.afterTheTable = true;
    looks.gate->setOpen(!hangs);
    fixture.window =
        std::make_unique<frmMain>(fixture.config, hangingLooks(fixture.sysroot.path(), looks));
    frmMain& window = *fixture.window;
    window.show();
    Ui::frmMain& ui = window.ui();
    // Connected after the window was made: a search that finished inside the constructor is not
    // counted, only one that finishes later.
    QSignalSpy searched(&window, &frmMain::stickSearchFinished);
    if (!hangs) {
        QCOMPARE(ui.lblLW->text(), root);
        QVERIFY(!window.isSearching());
        QVERIFY(waitForCheck(window));
        QCOMPARE(searched.count(), 0);
        // One look serves both the first display and the start-up check; a second one would make
        // this 2.
        QCOMPARE(looks.ended->load(), 1);
        // The button text may carry an ampersand for its shortcut key, which is not part of the
        // visible words.
        QCOMPARE(ui.cmdChoose->text().remove(u'&'), QString("Starte Update"));
        QVERIFY(ui.cmdChoose->isEnabled());
        return;
    }
    // Shown while the look still hangs.
    QVERIFY(window.isVisible());
    // The constructor has returned although its look is still held, so the wait for it was
    // limited.
    QCOMPARE(looks.gate->waiting(), 1);
    QVERIFY(window.isSearching());
    QVERIFY(window.hooked());
    QCOMPARE(ui.lblLW->text(), QString());

    if (closedMeanwhile) {
        QVERIFY(window.close());
        QCOMPARE(looks.gate->waiting(), 1);
    } else {
        // The check for updates finishes while no stick is known yet, so it does not depend on the
        // look.
        QVERIFY(waitForCheck(window));
        QTest::keyClicks(ui.txtOpenPath, "X");
        QCOMPARE(ui.txtOpenPath->text(), QString("X"));
        QCOMPARE(looks.gate->waiting(), 1);
    }
    if (arrivesMeanwhile) {
        // Seen by the watch while the look that is its baseline hangs.
        root = addStick(fixture.sysroot, "sdb", 1, kStickMount, "ORVSTICK");
        QTest::qWait(200);
    }
    looks.gate->setOpen(true);
    // At least one and not exactly one, because an arriving stick may cause a further look.
    QTRY_VERIFY(looks.ended->load() >= 1);
    if (closedMeanwhile) {
        // Gives a late result time to arrive at the closed window; neither a finished search nor a
        // drive root may follow.
        QTest::qWait(100);
        QCOMPARE(searched.count(), 0);
        QCOMPARE(ui.lblLW->text(), QString());
        return;
    }
    // The search that began at the start reports its end once, now that its look has come back.
    QTRY_COMPARE(searched.count(), 1);
    if (sticks == 2) {
        QTRY_VERIFY(chooserOf(window) != nullptr);
        return;
    }
    // Polled, since the stick that arrived meanwhile may be shown only after the search has
    // reported.
    QTRY_COMPARE(ui.lblLW->text(), root);
    QCOMPARE(window.statusPanel1().text(), QString("USB Stick"));
    QCOMPARE(ui.txtDT_Cap->text(), QString("ORVSTICK"));
    QVERIFY(!ui.lblHDSize->text().isEmpty());
    QCOMPARE(ui.cmdChoose->text().remove(u'&'), QString("Starte Update"));
    QVERIFY(ui.cmdChoose->isEnabled());
}

// A FUSE mount without a daemon over the stick: every question to it waits in
// the kernel until the connection ends.
void TestHungStick::realHungMount() {
    ORVANTA_IN_PRIVATE_MOUNTS();
    MainWindowFixture fixture;
    fixture.config.startupDelayMs = 600000;
    const QString root = addStick(fixture.sysroot, "sdb", 1, kStickMount, "ORVSTICK");
    // The window starts on a stick that answers; the mount that hangs is put over it afterwards.
    frmMain& window = fixture.start();
    Ui::frmMain& ui = window.ui();
    QCOMPARE(ui.lblLW->text(), root);

    // Not passed on to child processes: the connection ends only when the last copy of the
    // descriptor is closed, and an inherited one would keep the questions waiting.
    int connection = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (connection < 0) {
        QSKIP("no /dev/fuse here");
    }
    // Runs once by hand and once from the scope guard. Setting the descriptor to -1 makes the
    // second run do nothing, where it could otherwise close a number reused since.
    const auto hangUp = [&connection] {
        if (connection >= 0) {
            ::close(connection);
            connection = -1;
        }
    };
    // Also ends the connection when a check fails and the test returns early. The fixture was
    // declared before it and is destroyed after it, so a look still waiting is let go before the
    // window is taken down.
    const auto cleanup = qScopeGuard(hangUp);
    const QByteArray options =
        QStringLiteral("fd=%1,rootmode=40000,user_id=0,group_id=0").arg(connection).toLatin1();
    QVERIFY2(::mount("hung", QFile::encodeName(root).constData(), "fuse.hung", 0,
                     options.constData()) == 0,
             strerror(errno));
    // Declared after the scope guard, so on leaving the test this guard is destroyed first and the
    // connection is closed after it.
    const mountsandbox::UnmountGuard unmount(root);

    QSignalSpy lookedAgain(&window, &frmMain::stickLookedAgain);
    ui.cmbSize->setCurrentIndex(1);
    QCOMPARE(ui.lblSize_0->text(), QString("GB"));
    QTest::keyClicks(ui.txtDT_Cap, "X");
    QCOMPARE(ui.txtDT_Cap->text(), QString("ORVSTICKX"));
    // Time for the look to reach the mount; it must still be running after that.
    QTest::qWait(100);
    QVERIFY(window.isLookingAgain());
    QVERIFY(window.close());
    // Still looking after close() has returned: the close did not wait for the kernel to answer.
    QVERIFY(window.isLookingAgain());

    // Pulled for good: the look ends and has nothing left to show.
    hangUp();
    QVERIFY(lookedAgain.wait());
    QCOMPARE(lookedAgain.first().first().toBool(), false);
}

QTEST_MAIN(TestHungStick)
#include "test_hung_stick.moc"
