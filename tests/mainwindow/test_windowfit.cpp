// The real window fits what it shows: it grows for texts that arrive up to
// the screen's free area, keeps the Settings frame in place, shows the
// chooser's column titles whole, and offers no "Starte Update" that leads
// nowhere. Run once on the default screen and once on 1280 x 800.

#include "app/germanui.h"
#include "stick/frmAuswahl.h"
#include "support/mainwindowfixture.h"
#include "ui_frmMain.h"

#include <QApplication>
#include <QHeaderView>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>

namespace {

constexpr int kWaitMs = 30000;

QString sentence(int words) {
    return QStringLiteral("Neue Sender und bessere Empfangswerte ").repeated(words / 5);
}

} // namespace

class TestWindowFit : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { installGermanInterface(*QCoreApplication::instance()); }
    void growsForArrivingTexts();
    void settingsFrameKeepsItsPlace();
    void chooserTitlesWhole();
    void noUpdateWithoutReceiver();
};

void TestWindowFit::growsForArrivingTexts() {
    MainWindowFixture fixture;
    addStick(fixture.sysroot, QStringLiteral("sdb"), 1, QStringLiteral("/media/anna/ORVSTICK"),
             QStringLiteral("ORVSTICK"));
    const QString change = QStringList(6, sentence(20)).join(u' ');
    const QByteArray news = QStringList(4, sentence(30)).join(u';').toLatin1();
    fixture.serveCatalogue(catalogueLines({{4,
                                            {"Aurora HD", "aurora_hd.bmp", "fw4.bin", "01.10.2026",
                                             change, "at4.sdx", "02.10.2026"}}}),
                           news);
    frmMain& window = fixture.start();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QSize before = window.size();
    QSignalSpy loaded(&window, &frmMain::checkUpdatesFinished);
    QVERIFY(loaded.wait(kWaitMs));
    // The layouts and the fit the texts asked for run as posted events.
    for (int round = 0; round < 5; ++round) {
        QApplication::processEvents();
    }
    const QRect available = window.screen()->availableGeometry();
    auto* scroll = window.findChild<QScrollArea*>(QStringLiteral("contentScroll"));
    QVERIFY(scroll);
    // Either all of it shows, or the window took the whole free height first.
    QVERIFY2(scroll->verticalScrollBar()->maximum() == 0 ||
                 window.frameGeometry().height() >= available.height() - 2,
             qPrintable(QString::number(window.height())));
    QVERIFY(window.height() >= before.height());
    QVERIFY2(available.contains(window.frameGeometry()),
             qPrintable(QStringLiteral("%1,%2 %3x%4")
                            .arg(window.frameGeometry().x())
                            .arg(window.frameGeometry().y())
                            .arg(window.frameGeometry().width())
                            .arg(window.frameGeometry().height())));

    // A size the user makes stays while nothing new arrives.
    const int chosen = window.height() - 40;
    window.resize(window.width(), chosen);
    for (int round = 0; round < 5; ++round) {
        QApplication::processEvents();
    }
    QCOMPARE(window.height(), chosen);
}

void TestWindowFit::settingsFrameKeepsItsPlace() {
    MainWindowFixture fixture;
    fixture.serveCatalogue(catalogueLines(
        {{4,
          {"Aurora HD", "aurora_hd.bmp", "fw4.bin", "01.10.2026", "Neu", "at4.sdx", "02.10.2026"}},
         {5, {"Breeze Plus", "", "fw5.bin", "01.10.2026", "Neu", "at5.sdx", "02.10.2026"}}}));
    frmMain* window = fixture.startLoaded(kWaitMs);
    QVERIFY(window);
    Ui::frmMain& ui = window->ui();
    QTest::mouseClick(&window->Firm_Option(4), Qt::LeftButton);
    QApplication::processEvents();
    QVERIFY(!ui.Image1->pixmap().isNull());
    const QRect withPicture = ui.Frame6->geometry();
    QTest::mouseClick(&window->Firm_Option(5), Qt::LeftButton);
    QApplication::processEvents();
    QVERIFY(ui.Image1->pixmap().isNull());
    QCOMPARE(ui.Frame6->geometry(), withPicture);
}

void TestWindowFit::chooserTitlesWhole() {
    MainWindowFixture fixture;
    fixture.config.startupDelayMs = 600000;
    addStick(fixture.sysroot, QStringLiteral("sdb"), 1, QStringLiteral("/media/anna/A"), "A");
    addStick(fixture.sysroot, QStringLiteral("sdc"), 2, QStringLiteral("/media/anna/B"), "B");
    frmMain& window = fixture.start();
    frmAuswahl* chooser = nullptr;
    QVERIFY(QTest::qWaitFor(
        [&] {
            chooser = window.findChild<frmAuswahl*>();
            return chooser != nullptr && chooser->isVisible();
        },
        5000));
    auto* list = chooser->findChild<QTreeWidget*>(QStringLiteral("ListView1"));
    QVERIFY(list);
    const QHeaderView& header = *list->header();
    for (int column = 0; column < 2; ++column) {
        const QString title = list->headerItem()->text(column);
        QVERIFY2(header.sectionSize(column) >= header.sectionSizeHint(column), qPrintable(title));
        QVERIFY2(header.fontMetrics().horizontalAdvance(title) < header.sectionSize(column),
                 qPrintable(title));
    }
    // Both columns show without scrolling sideways.
    QCOMPARE(list->horizontalScrollBar()->maximum(), 0);
}

void TestWindowFit::noUpdateWithoutReceiver() {
    MainWindowFixture fixture;
    const QString root =
        addStick(fixture.sysroot, QStringLiteral("sdb"), 1, QStringLiteral("/media/anna/ORVSTICK"),
                 QStringLiteral("ORVSTICK"));
    TestResponse down;
    down.status = 503;
    fixture.script("usb-version.txt", down);
    frmMain* window = fixture.startLoaded(kWaitMs);
    QVERIFY(window);
    QCOMPARE(window->ui().cmdChoose->text().remove(u'&'), QString("Keine Verbindung"));
    // Finding the stick again offers no update that could only ask for a
    // receiver nobody can choose.
    QVERIFY(clickSearch(*window));
    QCOMPARE(window->ui().lblLW->text(), root);
    QVERIFY(!window->ui().cmdChoose->isEnabled());
    QCOMPARE(window->ui().cmdChoose->text().remove(u'&'), QString("Keine Verbindung"));
}

QTEST_MAIN(TestWindowFit)
#include "test_windowfit.moc"
