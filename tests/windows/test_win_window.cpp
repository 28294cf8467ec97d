#include "stick/cDrive.h"
#include "stick/frmAuswahl.h"
#include "support/answeredmsgbox.h"
#include "support/mainwindowfixture.h"
#include "support/testfiles.h"
#include "support/updateserver.h"
#include "ui_frmMain.h"

#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <QtEndian>

#include <memory>

// The main window on Wine's window platform, worked as a user works it: the
// chooser over several removable letters, the stick panel of a real FAT32
// drive, "Starte Update" onto its root, and the folder and the page the
// window hands to the desktop. scripts/test-windows.sh defines the letters:
// B: and K: are folders, S: a FAT32 image on a loop device whose folder holds
// "daten.bin", a folder "Filme" and a USB.ini naming it. The drawing and the
// folder are looked at in a second round, with S: as the one stick.
namespace {

constexpr int kWaitMs = 30000;

QStringList entriesOf(const QString& folder) {
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                               QDir::NoDotAndDotDot);
    names.sort(Qt::CaseInsensitive);
    return names;
}

// What the X server shows: Xvfb's frame buffer, an XWD file of 32-bit pixels
// in the order blue, green, red. Null when it cannot be read.
QImage frameBuffer(const QString& path) {
    const QByteArray data = readAll(path);
    constexpr qsizetype kHeader = 100;
    if (data.size() < kHeader) {
        return {};
    }
    const auto field = [&](int index) {
        return qFromBigEndian<quint32>(data.constData() + 4 * index);
    };
    const int width = int(field(4));
    const int height = int(field(5));
    const qsizetype bytesPerLine = field(12);
    const qsizetype offset = qsizetype(field(0)) + qsizetype(field(19)) * 12;
    if (field(7) != 0 || field(11) != 32 || offset + bytesPerLine * height > data.size()) {
        return {};
    }
    return QImage(reinterpret_cast<const uchar*>(data.constData() + offset), width, height,
                  bytesPerLine, QImage::Format_RGB32)
        .copy();
}

frmAuswahl* shownChooser(frmMain& window) {
    for (frmAuswahl* chooser : window.findChildren<frmAuswahl*>()) {
        if (chooser->isVisible()) {
            return chooser;
        }
    }
    return nullptr;
}

} // namespace

class TestWinWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void chooserListsTheRemovableLetters();
    void panelShowsTheFat32Stick();
    void updateFromTheWindowOntoTheDriveRoot();
    void windowDrawsOnTheScreen();
    void opensTheStickFolder();
    void cleanupTestCase();

private:
    QTreeWidget* chooserList() const;

    std::unique_ptr<MainWindowFixture> m_fixture;
    frmMain* m_window = nullptr;
    QPointer<frmAuswahl> m_chooser;
    const QString m_stick = QStringLiteral("S:\\");
    QStringList m_figures; // size, free, used as the panel shows them in MB
    const QByteArray m_firmware = binaryBody(300 * 1024 + 17, 1);
    const QByteArray m_settings = binaryBody(9000, 2);
};

void TestWinWindow::initTestCase() {
    // Size, free and used of the mounted image, as statfs measured them.
    const QString figures = qEnvironmentVariable("ORVANTA_WINE_WINDOW_STICK_FIGURES");
    if (qEnvironmentVariable("ORVANTA_WINE_DRIVES") != QLatin1String("defined") ||
        figures.isEmpty()) {
        QSKIP("needs the drives and the FAT32 stick that scripts/test-windows.sh makes as root");
    }
    m_figures = figures.split(u';');
    QCOMPARE(m_figures.size(), 3);

    m_fixture = std::make_unique<MainWindowFixture>();
    m_fixture->serveCatalogue(catalogueLines({{4,
                                               {"Aurora HD", "aurora_hd.bmp", "fw4.bin",
                                                "01.10.2026", "Neu", "at4.sdx", "02.10.2026"}}}));
    m_fixture->serve("fw4.bin.txt", m_firmware);
    m_fixture->serve("at4.sdx.txt", m_settings);
    QSignalSpy loaded(&m_fixture->start(), &frmMain::checkUpdatesFinished);
    m_window = m_fixture->window.get();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QVERIFY(loaded.wait(kWaitMs));
}

QTreeWidget* TestWinWindow::chooserList() const {
    return m_chooser ? m_chooser->findChild<QTreeWidget*>(QStringLiteral("ListView1")) : nullptr;
}

// N: is removable without a medium, A: the floppy of old; the fixed and the
// CD-ROM letters are no sticks.
void TestWinWindow::chooserListsTheRemovableLetters() {
    QTRY_VERIFY_WITH_TIMEOUT(shownChooser(*m_window) != nullptr, kWaitMs);
    m_chooser = shownChooser(*m_window);
    QVERIFY(QTest::qWaitForWindowExposed(m_chooser));
    QTreeWidget* list = chooserList();
    QVERIFY(list);
    QStringList letters;
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        letters << list->topLevelItem(row)->text(0);
    }
    QCOMPARE(letters, (QStringList{"B:\\", "K:\\", m_stick}));
    QCOMPARE(list->topLevelItem(2)->text(1), QString("ORV STICK"));
    // The first is shown while the choice is open.
    QCOMPARE(m_window->ui().lblLW->text(), QString("B:\\"));

    QTreeWidgetItem* stick = list->topLevelItem(2);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(stick).center());
    QTest::mouseClick(m_chooser->findChild<QPushButton*>(QStringLiteral("cmdOK")), Qt::LeftButton);
    QTRY_VERIFY(m_chooser.isNull());
    QTRY_COMPARE(m_window->ui().lblLW->text(), m_stick);
}

void TestWinWindow::panelShowsTheFat32Stick() {
    Ui::frmMain& ui = m_window->ui();
    QCOMPARE(ui.lblLW->text(), m_stick);
    QTRY_COMPARE(ui.txtFAT->text(), QString("FAT32"));
    QTRY_COMPARE(ui.txtDT_Cap->text(), QString("ORV STICK"));
    QTRY_COMPARE(ui.txtOpenPath->text(), QString("Filme"));
    QTRY_COMPARE((QStringList{ui.lblHDSize->text(), ui.lblHDFree->text(), ui.lblHDUsed->text()}),
                 m_figures);
    QCOMPARE(ui.lblSize_0->text(), QString("MB"));
    QVERIFY(ui.cmdChoose->isEnabled());
    QCOMPARE(ui.cmdChoose->text().remove(u'&'), QString("Starte Update"));
}

void TestWinWindow::updateFromTheWindowOntoTheDriveRoot() {
    const QByteArray data = readAll(m_stick + "daten.bin");
    QVERIFY(!data.isEmpty());
    const QStringList before = entriesOf(m_stick);
    AnsweredMsgBoxes boxes;
    m_fixture->urls.opened.clear();
    QSignalSpy finished(m_window, &frmMain::updateRunFinished);

    QTest::mouseClick(m_window->ui().cmdChoose, Qt::LeftButton);
    QVERIFY(finished.wait(kWaitMs));

    QCOMPARE(finished.first().first().value<StickUpdateOutcome>(), StickUpdateOutcome::Succeeded);
    QCOMPARE(boxes.titles(), (QStringList{"Wollen Sie updaten ?", "Update erfolgreich"}));
    QCOMPARE(m_fixture->urls.opened, QList<QUrl>{m_fixture->config.servers.distributorPageAddress});
    QStringList expected =
        before + QStringList{"at4.sdx", "autorun.inf", "fw4.bin", "orvantastick.ico"};
    expected.sort(Qt::CaseInsensitive);
    QCOMPARE(entriesOf(m_stick), expected);
    QCOMPARE(readAll(m_stick + "fw4.bin"), m_firmware);
    QCOMPARE(readAll(m_stick + "at4.sdx"), m_settings);
    QCOMPARE(readAll(m_stick + "autorun.inf"), readAll(m_fixture->programFile("autorun.inf")));
    QCOMPARE(readAll(m_stick + "daten.bin"), data);
}

// Drawn through Wine's X11 driver into a desktop of its own on Xvfb: what the
// X server shows of the window is what Qt painted, panel and bar included.
void TestWinWindow::windowDrawsOnTheScreen() {
    const QString screen = qEnvironmentVariable("ORVANTA_WINE_SCREEN_FILE");
    if (screen.isEmpty()) {
        QSKIP("needs Wine's X11 driver on an Xvfb whose frame buffer is a file");
    }
    QTRY_COMPARE(m_window->ui().lblLW->text(), m_stick);
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    const QImage painted = m_window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect area(m_window->mapToGlobal(QPoint(0, 0)), painted.size());
    // The last frame may still be on its way to the X server.
    const auto differing = [&] {
        const QImage shown = frameBuffer(screen);
        if (!shown.rect().contains(area)) {
            return qsizetype(painted.width()) * painted.height();
        }
        qsizetype count = 0;
        for (int y = 0; y < painted.height(); ++y) {
            for (int x = 0; x < painted.width(); ++x) {
                const QRgb want = painted.pixel(x, y);
                const QRgb got = shown.pixel(area.x() + x, area.y() + y);
                count += ((want ^ got) & 0xFFFFFF) != 0 ? 1 : 0;
            }
        }
        return count;
    };
    // A caret may blink meanwhile.
    QTRY_VERIFY2(differing() * 100 < qsizetype(painted.width()) * painted.height(),
                 qPrintable(QString("%1 of %2 pixels differ")
                                .arg(differing())
                                .arg(qsizetype(painted.width()) * painted.height())));
}

// What the tray menu's "USB Stick öffnen" and the standard folder hand to
// the desktop: nothing here launches a browser or a file manager.
void TestWinWindow::opensTheStickFolder() {
    QTRY_COMPARE(m_window->ui().lblLW->text(), m_stick);
    QCOMPARE(m_window->drive().p_GetDT_Count(), 1);
    m_fixture->urls.opened.clear();
    QMenu* menu = &m_window->popupMenu();
    menu->popup(m_window->geometry().center());
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    QAction* open = m_window->ui().mnuPopup_1;
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(open).center());
    QTRY_COMPARE(m_fixture->urls.opened, QList<QUrl>{QUrl("file:///S:/")});

    m_window->ui().cmdOpen->click();
    QCOMPARE(m_fixture->urls.opened, (QList<QUrl>{QUrl("file:///S:/"), QUrl("file:///S:/Filme")}));
}

void TestWinWindow::cleanupTestCase() {
    m_fixture.reset();
}

QTEST_MAIN(TestWinWindow)
#include "test_win_window.moc"
