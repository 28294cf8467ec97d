// The drive chooser as the stick search opens it in the real main window when
// two sticks are plugged in.

#include "app/statuspanel.h"
#include "stick/cDrive.h"
#include "stick/frmAuswahl.h"
#include "support/mainwindowfixture.h"
#include "support/testfiles.h"
#include "ui_frmMain.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <QWindow>

namespace {

// Both paths are kept as addStick() returns them, which is the form the chooser's first column and
// the main window's panel are compared with.
struct TwoSticks {
    QString first;  // /media/anna/ERSTER, label "ERSTER", USB.ini Dir=\EinsDir
    QString second; // /media/anna/ZWEITER, no label, USB.ini Dir=\ZweiDir
};

TwoSticks addTwoSticks(SysrootFixture& root) {
    TwoSticks sticks;
    sticks.first = addStick(root, QStringLiteral("sdb"), 1, QStringLiteral("/media/anna/ERSTER"),
                            QStringLiteral("ERSTER"));
    sticks.second =
        addStick(root, QStringLiteral("sdc"), 2, QStringLiteral("/media/anna/ZWEITER"), QString());
    root.writeFile(QStringLiteral("/media/anna/ERSTER/USB.ini"), "[Open]\r\nDir=\\EinsDir\r\n");
    root.writeFile(QStringLiteral("/media/anna/ZWEITER/USB.ini"), "[Open]\r\nDir=\\ZweiDir\r\n");
    return sticks;
}

// The visible chooser of the window; null when there is none or several.
frmAuswahl* visibleChooser(frmMain& window) {
    // Hidden choosers are passed over, as one may still be waiting for its deletion. A second
    // visible one gives null at once, so openChooser() keeps waiting until just one is left.
    frmAuswahl* shown = nullptr;
    for (frmAuswahl* chooser : window.findChildren<frmAuswahl*>()) {
        if (chooser->isVisible()) {
            if (shown != nullptr) {
                return nullptr;
            }
            shown = chooser;
        }
    }
    return shown;
}

// At start-up the chooser comes up once the main window is shown.
frmAuswahl* openChooser(frmMain& window) {
    // Runs the event loop for up to five seconds until the lambda finds a chooser. After a timeout
    // the result is null, so callers check it before use.
    frmAuswahl* shown = nullptr;
    if (!QTest::qWaitFor(
            [&] {
                shown = visibleChooser(window);
                return shown != nullptr;
            },
            5000)) {
        return nullptr;
    }
    return shown;
}

// Records the order in which windows are shown.
class ShowOrder : public QObject {
public:
    QList<QObject*> shown;
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Installed on the application, the filter sees the events of all its objects, including
        // child widgets and native QWindow objects. Only top-level widgets are recorded. The
        // widget test has to come before the cast.
        if (event->type() == QEvent::Show && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow()) {
            shown << watched;
        }
        // False lets the event go on to its receiver, so recording does not change what is shown.
        return false;
    }
};

QTreeWidget* listOf(frmAuswahl& chooser) {
    return chooser.findChild<QTreeWidget*>(QStringLiteral("ListView1"));
}

// visualItemRect() gives viewport coordinates, so the click goes to the viewport and not to the
// list itself. A missing row fails the test but returns only from this helper.
void clickRow(QTreeWidget& list, int row) {
    QTreeWidgetItem* item = list.topLevelItem(row);
    QVERIFY(item != nullptr);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(item).center());
}

QPushButton* button(frmAuswahl& chooser, const char* name) {
    return chooser.findChild<QPushButton*>(QString::fromLatin1(name));
}

} // namespace

// The tests share one order: sticks are added to the sysroot, start() runs the first search, and
// openChooser() waits for the result. Sticks added after start() would not be part of that first
// search.
class TestChooser : public QObject {
    Q_OBJECT
private slots:
    void twoSticksOpenChooser();
    void columnsCannotBeResized();
    void handsOver_data();
    void handsOver();
    void newSearchReplacesChooser();
    void opensAboveMainWindow();
    void keyboardChooses_data();
    void keyboardChooses();
    void driveChangesWhileOpen_data();
    void driveChangesWhileOpen();
};

void TestChooser::twoSticksOpenChooser() {
    MainWindowFixture fixture;
    fixture.config.startupDelayMs = 600000;
    const TwoSticks sticks = addTwoSticks(fixture.sysroot);
    frmMain& window = fixture.start();

    frmAuswahl* chooser = openChooser(window);
    QVERIFY(chooser != nullptr);
    // Neither the chooser nor any other widget may be modal, so the main window stays usable while
    // the choice is open. newSearchReplacesChooser() relies on this when it starts a search from
    // there.
    QVERIFY(!chooser->isModal());
    QCOMPARE(chooser->parentWidget(), &window);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QCOMPARE(chooser->windowTitle(), QString("USB Stick Tool"));
    QCOMPARE(chooser->findChild<QLabel*>("Label1")->text(),
             QString("Es wurden mehrere Laufwerke identifiziert.     "
                     "Bitte wählen Sie ihr gewünschtes Laufwerk aus."));
    QCOMPARE(button(*chooser, "cmdOK")->text(), QString("Verwenden"));
    QCOMPARE(button(*chooser, "cmdCancel")->text(), QString("Abbruch"));

    QTreeWidget* list = listOf(*chooser);
    QVERIFY(list != nullptr);
    QCOMPARE(list->headerItem()->text(0), QString("Laufwerksbuchstabe"));
    QCOMPARE(list->headerItem()->text(1), QString("Laufwerksbezeichnung"));
    // The titles may not fit the designed widths: they show in full on hover.
    QCOMPARE(list->headerItem()->toolTip(0), QString("Laufwerksbuchstabe"));
    QCOMPARE(list->headerItem()->toolTip(1), QString("Laufwerksbezeichnung"));
    QCOMPARE(list->topLevelItemCount(), 2);
    QCOMPARE(list->topLevelItem(0)->text(0), sticks.first);
    QCOMPARE(list->topLevelItem(0)->text(1), QString("ERSTER"));
    QCOMPARE(list->topLevelItem(1)->text(0), sticks.second);
    QCOMPARE(list->topLevelItem(1)->text(1), QString());
    // The first row counts as chosen before any click, which is why "Verwenden at once" in
    // handsOver_data() hands over the first stick.
    QCOMPARE(chooser->sSelDrive(), sticks.first);

    // The first stick is shown while the choice is pending.
    Ui::frmMain& ui = window.ui();
    QCOMPARE(ui.lblLW->text(), sticks.first);
    QCOMPARE(ui.txtDT_Cap->text(), QString("ERSTER"));
    // USB.ini holds Dir=\EinsDir; the field shows it without the leading backslash.
    QCOMPARE(ui.txtOpenPath->text(), QString("EinsDir"));
    QCOMPARE(window.statusPanel1().text(), QString("USB Stick"));
    // The two counts differ, 1 and 2, with two sticks plugged in. handsOver() expects the same
    // pair after the chooser has closed, whichever stick was taken.
    QCOMPARE(window.drive().p_GetDL_Count(), 1);
    QCOMPARE(window.drive().p_GetDT_Count(), 2);
}

void TestChooser::columnsCannotBeResized() {
    MainWindowFixture fixture;
    fixture.config.startupDelayMs = 600000;
    addTwoSticks(fixture.sysroot);
    frmMain& window = fixture.start();
    frmAuswahl* chooser = openChooser(window);
    QVERIFY(chooser != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(chooser));
    QTreeWidget* list = listOf(*chooser);
    QHeaderView* header = list->header();
    QCOMPARE(header->sectionResizeMode(0), QHeaderView::Fixed);
    QCOMPARE(header->sectionResizeMode(1), QHeaderView::Fixed);

    // Drag the divider behind the first column to the right.
    const int width = header->sectionSize(0);
    // The last pixel of the first column, at half the header's height: a column of 100 pixels
    // starting at 0 gives x = 99. That is close enough to the edge to grab the divider if the
    // column could be resized.
    const QPoint divider(header->sectionViewportPosition(0) + width - 1, header->height() / 2);
    QWidget* target = header->viewport();
    QTest::mousePress(target, Qt::LeftButton, {}, divider);
    // Were the column not fixed, this drag would widen it by 60 pixels. The comparison at the end
    // expects the old width.
    QTest::mouseMove(target, divider + QPoint(60, 0));
    QTest::mouseRelease(target, Qt::LeftButton, {}, divider + QPoint(60, 0));
    QCOMPARE(header->sectionSize(0), width);
}

// Clicks are made in the order listed, so {1, 0} ends on the first row. In the last two rows the
// second stick is clicked but the first stays shown, because closing without "Verwenden" drops the
// choice.
void TestChooser::handsOver_data() {
    QTest::addColumn<QList<int>>("clicks");
    QTest::addColumn<QString>("close"); // "Verwenden", "Abbruch" or the close box
    QTest::addColumn<int>("shown");     // stick shown afterwards
    QTest::addColumn<bool>("handedOver");
    QTest::newRow("Verwenden at once") << QList<int>{} << "Verwenden" << 0 << true;
    QTest::newRow("second row") << QList<int>{1} << "Verwenden" << 1 << true;
    QTest::newRow("last click wins") << QList<int>{1, 0} << "Verwenden" << 0 << true;
    QTest::newRow("same row twice") << QList<int>{1, 1} << "Verwenden" << 1 << true;
    QTest::newRow("Abbruch") << QList<int>{1} << "Abbruch" << 0 << false;
    QTest::newRow("close box") << QList<int>{1} << "close box" << 0 << false;
}

void TestChooser::handsOver() {
    QFETCH(QList<int>, clicks);
    QFETCH(QString, close);
    QFETCH(int, shown);
    QFETCH(bool, handedOver);
    MainWindowFixture fixture;
    fixture.config.startupDelayMs = 600000;
    const TwoSticks sticks = addTwoSticks(fixture.sysroot);
    frmMain& window = fixture.start();
    // A receiver to choose, as after the start-up check: the button can be enabled.
    window.Firm_Option(4).setEnabled(true);
    // The pointer turns null when the chooser is deleted, and the wait below depends on that. A
    // plain pointer would be left dangling.
    QPointer<frmAuswahl> chooser = openChooser(window);
    QVERIFY(chooser);
    QVERIFY(QTest::qWaitForWindowExposed(chooser));

    // A new label on the first stick shows whether the panel was filled again.
    fixture.sysroot.addUdevData("8:17",
                                {"ID_FS_TYPE=vfat", "ID_FS_VERSION=FAT32", "ID_FS_LABEL_ENC=NEU"});
    for (const int row : clicks) {
        clickRow(*listOf(*chooser), row);
    }
    // Set up before the chooser is closed, so a signal sent during the click itself is not missed,
    // and after the row clicks, so that theirs are not counted.
    QSignalSpy lookedAgain(&window, &frmMain::stickLookedAgain);
    if (close == u"Verwenden") {
        QTest::mouseClick(button(*chooser, "cmdOK"), Qt::LeftButton);
    } else if (close == u"Abbruch") {
        QTest::mouseClick(button(*chooser, "cmdCancel"), Qt::LeftButton);
    } else {
        // Any value other than the two button texts ends up here, as "close box" does.
        QVERIFY(chooser->close());
    }
    QTRY_VERIFY(chooser.isNull());
    // A hand-over shows the chosen stick as it is now, from a look of its own.
    if (handedOver) {
        // The signal may have come while the chooser was being deleted. wait() reacts only to a
        // new signal, so the list is checked first; otherwise the test could time out on one that
        // had already arrived.
        QVERIFY(!lookedAgain.isEmpty() || lookedAgain.wait());
    }

    Ui::frmMain& ui = window.ui();
    QCOMPARE(ui.lblLW->text(), shown == 0 ? sticks.first : sticks.second);
    // "Verwenden at once" looks again and expects NEU, "Abbruch" keeps the ERSTER read earlier,
    // and "second row" expects an empty label because that stick has none.
    QString label = shown == 0 ? QString("ERSTER") : QString();
    if (handedOver && shown == 0) {
        label = QStringLiteral("NEU");
    }
    QCOMPARE(ui.txtDT_Cap->text(), label);
    QCOMPARE(ui.txtOpenPath->text(), shown == 0 ? QString("EinsDir") : QString("ZweiDir"));
    QCOMPARE(window.drive().p_GetDriveLetters("0"), shown == 0 ? sticks.first : sticks.second);
    QCOMPARE(window.drive().p_GetDL_Count(), 1);
    QCOMPARE(window.drive().p_GetDT_Count(), 2);
    QCOMPARE(window.statusPanel1().text(), QString("USB Stick"));
    // Only a hand-over shows the stick again, which enables the update button.
    QCOMPARE(ui.cmdChoose->isEnabled(), handedOver);
    // The ampersand that marks the shortcut key is part of the button's text and is removed before
    // comparing.
    QCOMPARE(ui.cmdChoose->text().remove(u'&'),
             handedOver ? QString("Starte Update") : QString("Suche Updates..."));
}

// A search while the chooser is open builds a fresh one; only one stays open.
void TestChooser::newSearchReplacesChooser() {
    MainWindowFixture fixture;
    fixture.config.startupDelayMs = 600000;
    const TwoSticks sticks = addTwoSticks(fixture.sysroot);
    frmMain& window = fixture.start();
    QPointer<frmAuswahl> first = openChooser(window);
    QVERIFY(first);
    // Moves the choice to the second stick, so the checks at the end show that the new chooser
    // starts at the first row again and does not inherit it.
    clickRow(*listOf(*first), 1);

    QVERIFY(clickSearch(window));
    // The old chooser has to be gone before openChooser() is called, or that call could return the
    // old one.
    QTRY_VERIFY(first.isNull());
    frmAuswahl* second = openChooser(window);
    QVERIFY(second != nullptr);
    QCOMPARE(listOf(*second)->topLevelItemCount(), 2);
    QCOMPARE(second->sSelDrive(), sticks.first);
    QCOMPARE(window.ui().lblLW->text(), sticks.first);
}

// The first search runs before the main window is shown; the chooser it opens
// must not end up behind that window.
void TestChooser::opensAboveMainWindow() {
    MainWindowFixture fixture;
    fixture.config.startupDelayMs = 600000;
    addTwoSticks(fixture.sysroot);
    ShowOrder order;
    // Has to be in place before start(), which shows the main window.
    qApp->installEventFilter(&order);
    frmMain& window = fixture.start();
    frmAuswahl* chooser = openChooser(window);
    // Removed before the first check, since a failing check leaves the function at once. Windows
    // shown later are not recorded.
    qApp->removeEventFilter(&order);
    QVERIFY(chooser != nullptr);
    QCOMPARE(chooser->parentWidget(), &window);
    QVERIFY(chooser->windowHandle() != nullptr);
    // The transient parent is what tells the window system to keep the chooser above the main
    // window. Being a child widget alone is not checked on that level, so both links are compared.
    QCOMPARE(chooser->windowHandle()->transientParent(), window.windowHandle());
    // The whole list is compared: a further top-level window, or one of these two shown twice,
    // would fail as well.
    QCOMPARE(order.shown, (QList<QObject*>{&window, chooser}));
    // Activation is reported by the window system with a delay, so this is waited for and not
    // checked once.
    QTRY_COMPARE(QApplication::activeWindow(), chooser);
    // Highlighted from the start, and the keys go to the list.
    QTreeWidget* list = listOf(*chooser);
    QCOMPARE(list->currentItem(), list->topLevelItem(0));
    QVERIFY(list->topLevelItem(0)->isSelected());
    QCOMPARE(QApplication::focusWidget(), list);
}

// Clicks come before the keys, and the last key of each row closes the chooser. "clicked, then up"
// clicks row 1, moves up to row 0 and hands over the first stick. A shown value of -1 means that
// nothing is handed over.
void TestChooser::keyboardChooses_data() {
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QList<int>>("clicks"); // rows clicked before the keys
    QTest::addColumn<int>("shown");
    QTest::newRow("Enter at once") << QList<int>{Qt::Key_Return} << QList<int>{} << 0;
    QTest::newRow("down, Enter") << QList<int>{Qt::Key_Down, Qt::Key_Return} << QList<int>{} << 1;
    QTest::newRow("down, keypad Enter")
        << QList<int>{Qt::Key_Down, Qt::Key_Enter} << QList<int>{} << 1;
    QTest::newRow("down, up, Enter")
        << QList<int>{Qt::Key_Down, Qt::Key_Up, Qt::Key_Return} << QList<int>{} << 0;
    QTest::newRow("End, Enter") << QList<int>{Qt::Key_End, Qt::Key_Return} << QList<int>{} << 1;
    QTest::newRow("clicked, then up")
        << QList<int>{Qt::Key_Up, Qt::Key_Return} << QList<int>{1} << 0;
    QTest::newRow("down, Escape") << QList<int>{Qt::Key_Down, Qt::Key_Escape} << QList<int>{} << -1;
}

void TestChooser::keyboardChooses() {
    QFETCH(QList<int>, keys);
    QFETCH(QList<int>, clicks);
    QFETCH(int, shown);
    MainWindowFixture fixture;
    fixture.config.startupDelayMs = 600000;
    const TwoSticks sticks = addTwoSticks(fixture.sysroot);
    frmMain& window = fixture.start();
    // A receiver to choose, as after the start-up check: the button can be enabled.
    window.Firm_Option(4).setEnabled(true);
    QPointer<frmAuswahl> chooser = openChooser(window);
    QVERIFY(chooser);
    // Being exposed is not enough here: without an active window there is no focus widget to send
    // the keys to.
    QVERIFY(QTest::qWaitForWindowActive(chooser));
    QTreeWidget* list = listOf(*chooser);
    for (const int row : clicks) {
        clickRow(*list, row);
    }
    for (const int key : keys) {
        // The focus widget is asked for again with each key, so a key goes where a user's would,
        // even if an earlier one moved the focus.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    }
    QTRY_VERIFY(chooser.isNull());

    if (shown < 0) {
        // Nothing handed over: the first stick stays, the button as it was.
        QCOMPARE(window.drive().p_GetDriveLetters("0"), sticks.first);
        // The receiver was enabled above, so the button is off only because no stick was handed
        // over. The other rows expect it to be on.
        QVERIFY(!window.ui().cmdChoose->isEnabled());
        return;
    }
    const QString root = shown == 0 ? sticks.first : sticks.second;
    QCOMPARE(window.drive().p_GetDriveLetters("0"), root);
    QCOMPARE(window.ui().lblLW->text(), root);
    QVERIFY(window.ui().cmdChoose->isEnabled());
}

// The number in highlighted is also the count of Down presses from the first row, so 2 stands on
// DRITTER. With that stick pulled out, Enter alone hands over nothing, while Up and then Enter
// hands over ERSTER.
void TestChooser::driveChangesWhileOpen_data() {
    QTest::addColumn<int>("highlighted"); // row moved to by the keys before the change
    QTest::addColumn<QString>("change");  // "plug in DRITTER", "pull out <mount point>"
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QList<int>>("keysAfter");
    QTest::addColumn<QString>("handedOver"); // mount point; "" when the chooser stays open
    const QString first = QStringLiteral("/media/anna/ERSTER");
    const QString second = QStringLiteral("/media/anna/ZWEITER");
    const QString third = QStringLiteral("/media/anna/DRITTER");
    const int enter = Qt::Key_Return;
    QTest::newRow("plugged in: the highlight stays")
        << 1 << "plug in" << QStringList{first, second, third} << QList<int>{enter} << second;
    QTest::newRow("another one pulled out: the highlight stays")
        << 1 << "pull out " + third << QStringList{first, second} << QList<int>{enter} << second;
    QTest::newRow("the highlighted one pulled out: Enter hands nothing over")
        << 2 << "pull out " + third << QStringList{first, second} << QList<int>{enter} << QString();
    QTest::newRow("the highlighted one pulled out: a new choice is handed over")
        << 2 << "pull out " + third << QStringList{first, second} << QList<int>{Qt::Key_Up, enter}
        << first;
}

// Sticks come and go while the chooser is open (detection on): its rows
// follow, the user's highlight is kept, and a drive that left is never
// handed over. Driven by the keys, as a user would.
void TestChooser::driveChangesWhileOpen() {
    QFETCH(int, highlighted);
    QFETCH(QString, change);
    QFETCH(QStringList, rows);
    QFETCH(QList<int>, keysAfter);
    QFETCH(QString, handedOver);
    MainWindowFixture fixture;
    fixture.config.startupDelayMs = 600000;
    // Written before start(), so that the window comes up with detection on. No search is clicked
    // in this test, and the rows have to change by themselves.
    writeSettings(fixture, 1, 0);
    addTwoSticks(fixture.sysroot);
    const QString table = QStringLiteral("/proc/self/mountinfo");
    const QString third = QStringLiteral("/media/anna/DRITTER");
    // The "pull out" rows begin with three sticks and end with two; "plug in" goes the other way.
    if (change.startsWith(u"pull out")) {
        addStick(fixture.sysroot, QStringLiteral("sdd"), 3, third, QStringLiteral("DRITTER"));
    }
    frmMain& window = fixture.start();
    QPointer<frmAuswahl> chooser = openChooser(window);
    QVERIFY(chooser);
    QVERIFY(QTest::qWaitForWindowActive(chooser));
    QTreeWidget* list = listOf(*chooser);
    for (int row = 0; row < highlighted; ++row) {
        QTest::keyClick(list, Qt::Key_Down);
    }
    // Keeps the text and not the item, because an update of the rows may delete the item.
    const QString before = list->currentItem()->text(0);

    if (change == u"plug in") {
        addStick(fixture.sysroot, QStringLiteral("sdd"), 3, third, QStringLiteral("DRITTER"));
    } else {
        // The fixture's table names mount points as the machine's would.
        const QByteArray gone = change.mid(QStringLiteral("pull out ").size()).toUtf8();
        const QByteArray all = readAll(fixture.sysroot.at(table));
        QByteArray lines;
        for (const QByteArray& line : all.split('\n')) {
            // The blanks on both sides make the mount point match as a whole field, so a longer
            // path such as /media/anna/DRITTER2 would stay. The empty piece behind the last line
            // break is skipped, and each kept line gets its line break back.
            if (!line.isEmpty() && !line.contains(' ' + gone + ' ')) {
                lines += line + '\n';
            }
        }
        // Makes sure that a line was really taken out. Otherwise the wait below would run its full
        // time for a change that never came.
        QVERIFY(lines.size() < all.size());
        fixture.sysroot.writeFile(table, lines);
    }
    QStringList expected;
    for (const QString& mountPoint : rows) {
        // The data rows name mount points as the machine would. The chooser shows them inside the
        // fixture's folder and with a closing slash.
        expected << fixture.sysroot.at(mountPoint) + u'/';
    }
    const auto shownRows = [&] {
        QStringList shown;
        // The list belongs to the chooser, so the chooser is checked on every pass before the list
        // is touched. If it has been deleted, the result is an empty list and the comparison fails
        // cleanly.
        for (int row = 0; chooser && row < list->topLevelItemCount(); ++row) {
            shown << list->topLevelItem(row)->text(0);
        }
        return shown;
    };
    // Waits up to 20 seconds, as the program has to notice the change in its own time.
    QTRY_COMPARE_WITH_TIMEOUT(shownRows(), expected, 20000);
    // The same chooser, updated in place.
    QVERIFY(chooser);
    QCOMPARE(visibleChooser(window), chooser.data());
    // Where the highlighted drive has left, nothing is demanded of the current row here; the keys
    // below show what Enter then does.
    if (expected.contains(before)) {
        QCOMPARE(list->currentItem()->text(0), before);
    }

    // Taken after the rows have changed and before the keys, so a difference later can only come
    // from the keys.
    const QString panelBefore = window.ui().lblLW->text();
    for (const int key : keysAfter) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    }
    if (handedOver.isEmpty()) {
        // That nothing happens cannot be waited for, so the event loop runs for 100 ms to give an
        // unwanted hand-over time to show.
        QTest::qWait(100);
        QVERIFY(chooser);
        QVERIFY(chooser->isVisible());
        QCOMPARE(window.ui().lblLW->text(), panelBefore);
        // Here the highlighted drive is the one that left, so it must not have become the current
        // drive.
        QVERIFY(window.drive().p_GetDriveLetters("0") != before);
        return;
    }
    QTRY_VERIFY(chooser.isNull());
    const QString root = fixture.sysroot.at(handedOver) + u'/';
    QCOMPARE(window.drive().p_GetDriveLetters("0"), root);
    QCOMPARE(window.ui().lblLW->text(), root);
    QCOMPARE(window.statusPanel1().text(), QString("USB Stick"));
}

QTEST_MAIN(TestChooser)
#include "test_chooser.moc"
