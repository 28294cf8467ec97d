// The main window as a desktop user works it: by keyboard in the order of
// the on-screen steps, with accelerators, from the notification area, and
// with pages that cannot be opened named to the user.

#include "app/cTray.h"
#include "support/mainwindowfixture.h"
#include "support/shell.h"
#include "ui_frmMain.h"

#include <QApplication>
#include <QGroupBox>
#include <QHash>
#include <QKeySequence>
#include <QMenu>
#include <QShortcut>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>

#include <optional>

namespace {

constexpr int kWaitMs = 20000;

// The tab order, accelerator, tray and popup menu tests below share these two rows, so a change
// here reaches them all.
QByteArray twoModels() {
    return catalogueLines({
        {0, {"Aurora HD", "aurora_hd.bmp", "fw0.bin", "01.10.2026", "Neu", "at0.sdx", "02.10."}},
        {1, {"Breeze", "breeze_plus.bmp", "fw1.bin", "01.10.2026", "Neu", "at1.sdx", "02.10."}},
    });
}

// Hands its argument back so that it can wrap startLoaded(). A null pointer passes through
// untouched, and the caller's QVERIFY reports it. Activation matters because
// QApplication::focusWidget() and Alt shortcuts depend on an active window.
frmMain* activated(frmMain* window) {
    if (window != nullptr) {
        QApplication::setActiveWindow(window);
    }
    return window;
}

// Which step of the "Anleitung" a control belongs to; 5 is the rest.
int stepOf(const QString& name) {
    // A control missing from this table and from the two prefixes below counts as step 5. If it
    // sits among the earlier steps in the tab order, it puts a 5 before a smaller number and the
    // order check fails.
    static const QHash<QString, int> steps{
        {"cmdSearch", 1}, {"txtDT_Cap", 1}, {"Command1", 1}, {"txtFAT", 1},
        {"cmbSize", 1},   {"cmdChoose", 4}, {"cmdtest", 5},
    };
    // Option buttons carry an index in their names, so the prefix decides: Firm_Option_0 is step 2
    // and Sett_Option_0 is step 3.
    if (name.startsWith(u"Firm_Option")) {
        return 2;
    }
    if (name.startsWith(u"Sett_Option")) {
        return 3;
    }
    return steps.value(name, 5);
}

} // namespace

// Qt Test runs each slot that has a _data partner once per row, matched by name. The window tests
// build their own fixture for every run, so no focus, shortcut or minimised state carries over;
// the last test calls the shell function without a window.
class TestDesktop : public QObject {
    Q_OBJECT
private slots:
    void tabFollowsTheSteps();
    void accelerators_data();
    void accelerators();
    void acceleratorsDoNotClash();
    void trayClick_data();
    void trayClick();
    void popupMenuHasARealSeparator();
    void unopenableAddressIsShown_data();
    void unopenableAddressIsShown();
};

void TestDesktop::tabFollowsTheSteps() {
    MainWindowFixture fixture;
    // The stick has to be there before the window starts, since the update button is expected to
    // be enabled further down.
    addStick(fixture.sysroot, "sdb", 1, "/media/anna/ORVSTICK", "ORVSTICK");
    fixture.serveCatalogue(twoModels());
    frmMain* window = activated(fixture.startLoaded());
    QVERIFY(window);
    // Tab skips a disabled button, so step 4 would be absent from the walk. Checking here names
    // that cause directly.
    QVERIFY(window->ui().cmdChoose->isEnabled());
    window->ui().cmdSearch->setFocus();
    QStringList visited;
    // Thirty stops are the upper limit, so a tab chain that never leads back to cmdSearch ends the
    // loop instead of hanging the test.
    for (int i = 0; i < 30; ++i) {
        QWidget* focused = QApplication::focusWidget();
        QVERIFY(focused);
        // The walk starts on cmdSearch, so only a later visit to it means the circle is complete.
        if (i > 0 && focused == window->ui().cmdSearch) {
            break;
        }
        visited << focused->objectName();
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    QList<int> steps;
    for (const QString& name : visited) {
        steps << stepOf(name);
    }
    // Equal neighbours are allowed: 1, 1, 2, 3, 4, 5 passes, while 1, 2, 1 fails because the focus
    // jumped back a step.
    QVERIFY2(std::is_sorted(steps.begin(), steps.end()), qPrintable(visited.join(", ")));
    // Order alone would also accept a walk such as 1, 5, so each step must appear at least once.
    for (const int step : {1, 2, 3, 4, 5}) {
        QVERIFY2(steps.contains(step), qPrintable(visited.join(", ")));
    }
}

void TestDesktop::accelerators_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("target");
    // Rows with false expect the key to move the focus to the target; rows with true expect it to
    // press the target button.
    QTest::addColumn<bool>("click");
    QTest::newRow("Alt+Z the label") << int(Qt::Key_Z) << "txtDT_Cap" << false;
    QTest::newRow("Alt+A the unit") << int(Qt::Key_A) << "cmbSize" << false;
    QTest::newRow("Alt+R the receiver type") << int(Qt::Key_R) << "Firm_Option_0" << false;
    QTest::newRow("Alt+T the channel list") << int(Qt::Key_T) << "Sett_Option_0" << false;
    QTest::newRow("Alt+F search the stick") << int(Qt::Key_F) << "cmdSearch" << true;
    QTest::newRow("Alt+U start the update") << int(Qt::Key_U) << "cmdChoose" << true;
}

void TestDesktop::accelerators() {
    QFETCH(int, key);
    QFETCH(QString, target);
    QFETCH(bool, click);
    MainWindowFixture fixture;
    addStick(fixture.sysroot, "sdb", 1, "/media/anna/ORVSTICK", "ORVSTICK");
    fixture.serveCatalogue(twoModels());
    frmMain* window = activated(fixture.startLoaded());
    QVERIFY(window);
    // Cancel is the scripted answer to whatever a message box asks, so the Alt+U row does not go
    // on to agree to anything.
    fixture.messages.answerWith([](const MsgBoxCall&) { return int(vbCancel); });
    // No row has cmdtest as its target, so the focus has to move for a focus row to pass.
    window->ui().cmdtest->setFocus();
    auto* button = window->findChild<QAbstractButton*>(target);
    // The spy exists for click rows only. In a focus row the target need not be a button, and the
    // null pointer is then left alone.
    std::optional<QSignalSpy> clicked;
    if (click) {
        QVERIFY(button);
        clicked.emplace(button, &QAbstractButton::clicked);
    }
    QTest::keyClick(window, Qt::Key(key), Qt::AltModifier);
    if (click) {
        // A button answers its accelerator with an animated click, so clicked arrives a moment
        // after the key press and has to be waited for.
        QVERIFY(clicked->wait(2000));
    } else {
        QTRY_COMPARE(QApplication::focusWidget()->objectName(), target);
    }
}

void TestDesktop::acceleratorsDoNotClash() {
    MainWindowFixture fixture;
    fixture.serveCatalogue(twoModels());
    frmMain* window = activated(fixture.startLoaded());
    QVERIFY(window);
    QHash<int, QString> owners;
    // Records the first owner of a key. QVERIFY2 returns from the lambda only: after a clash the
    // test is marked as failed, but the walk goes on and the first owner stays in the map.
    auto claim = [&](const QKeySequence& key, const QString& owner) {
        if (key.isEmpty()) {
            return;
        }
        // The combined value includes the modifiers, so Alt+U and a plain U count as different
        // keys.
        QVERIFY2(!owners.contains(key[0].toCombined()),
                 qPrintable(owner + " and " + owners.value(key[0].toCombined())));
        owners.insert(key[0].toCombined(), owner);
    };
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        // Measured against the window rather than the screen: a control hidden inside the window
        // may share a letter with a visible one.
        if (!widget->isVisibleTo(window)) {
            continue;
        }
        QString text;
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            text = button->text();
        } else if (auto* label = qobject_cast<QLabel*>(widget)) {
            text = label->buddy() ? label->text() : QString();
        } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
            text = group->title();
        }
        // A text such as "&Update" yields Alt+U. A text without a marked letter, or an empty one,
        // yields an empty sequence, which claim skips.
        claim(QKeySequence::mnemonic(text), widget->objectName());
    }
    for (const QShortcut* shortcut : window->findChildren<QShortcut*>()) {
        claim(shortcut->key(), QStringLiteral("shortcut"));
    }
    // The four steps and the wizard at least.
    QVERIFY2(owners.size() >= 5, qPrintable(QStringList(owners.values()).join(", ")));
    // Looks the key up in the same combined form that claim stores, which also shows that
    // mnemonics really reached the map.
    QVERIFY(owners.contains(QKeySequence(Qt::ALT | Qt::Key_U)[0].toCombined()));
}

void TestDesktop::trayClick_data() {
    QTest::addColumn<int>("reason");
    QTest::addColumn<bool>("restored");
    QTest::newRow("click") << int(QSystemTrayIcon::Trigger) << true;
    QTest::newRow("double click") << int(QSystemTrayIcon::DoubleClick) << true;
    QTest::newRow("menu") << int(QSystemTrayIcon::Context) << false;
}

void TestDesktop::trayClick() {
    QFETCH(int, reason);
    QFETCH(bool, restored);
    MainWindowFixture fixture;
    fixture.serveCatalogue(twoModels());
    frmMain& window = fixture.start();
    window.showMinimized();
    // The window system may minimise the window with a delay, and the click has to meet a window
    // that is already minimised.
    QTRY_VERIFY(window.isMinimized());
    QSystemTrayIcon* icon = window.tray().trayIcon();
    QVERIFY(icon);
    // Emitting the signal by hand replaces the real click, so the test needs no mouse in the
    // notification area.
    emit icon->activated(QSystemTrayIcon::ActivationReason(reason));
    QApplication::processEvents();
    // For the context menu row restored is false, so the window has to be still minimised.
    QCOMPARE(!window.isMinimized(), restored);
    QVERIFY(window.isVisible());
}

void TestDesktop::popupMenuHasARealSeparator() {
    MainWindowFixture fixture;
    fixture.serveCatalogue(twoModels());
    frmMain& window = fixture.start();
    const QList<QAction*> entries = window.popupMenu().actions();
    // Checked first, because the accesses by index below need four entries.
    QCOMPARE(entries.size(), 4);
    QCOMPARE(entries[0]->text(), QStringLiteral("Wiederherstellen"));
    QCOMPARE(entries[1]->text(), QStringLiteral("USB Stick öffnen"));
    QVERIFY(entries[2]->isSeparator());
    // Some menus show a separator's text as a heading.
    QCOMPARE(entries[2]->text(), QString());
    QCOMPARE(entries[3]->text(), QStringLiteral("Beenden"));
}

void TestDesktop::unopenableAddressIsShown_data() {
    QTest::addColumn<QUrl>("target");
    QTest::addColumn<QString>("prompt");
    QTest::newRow("page") << QUrl("http://www.kelvora.example/index_link.php?ref=usbtool")
                          << "Die Seite konnte nicht geöffnet werden. Bitte öffnen Sie sie "
                             "selbst im Browser:\r\n"
                             "http://www.kelvora.example/index_link.php?ref=usbtool";
    // A folder is expected as a plain local path, without the file scheme that the URL carries.
    QTest::newRow("folder") << QUrl::fromLocalFile("/media/anna/ORVSTICK/Filme")
                            << "Der Ordner konnte nicht geöffnet werden:\r\n"
                               "/media/anna/ORVSTICK/Filme";
}

void TestDesktop::unopenableAddressIsShown() {
    QFETCH(QUrl, target);
    QFETCH(QString, prompt);
    // Neither a browser nor xdg-open to be found.
    const QByteArray path = qgetenv("PATH");
    QTemporaryDir empty;
    qputenv("PATH", empty.path().toLocal8Bit());
    // Has to exist before ShellOpen runs, so that the box raised there is recorded in calls
    // instead of waiting for a user.
    ScriptedMsgBox boxes;
    installDesktopShell();
    const bool opened = ShellOpen(target);
    // Restored before the first check, because a failing QVERIFY leaves the function at once and
    // later code would run with the empty search path.
    qputenv("PATH", path);
    QVERIFY(!opened);
    QCOMPARE(boxes.calls.size(), 1);
    QCOMPARE(boxes.calls[0].prompt, prompt);
    QCOMPARE(boxes.calls[0].style, int(vbInformation));
}

QTEST_MAIN(TestDesktop)
#include "test_desktop.moc"
