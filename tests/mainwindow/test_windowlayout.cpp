// The main window keeps its size and stays readable with real data: a
// download of thousands of blocks, long server texts, a long stick root,
// German texts with accents in every label, small screens.

#include "app/elidedlabel.h"
#include "app/germanui.h"
#include "app/statuspanel.h"
#include "app/wrappinglabel.h"
#include "support/mainwindowfixture.h"
#include "ui_frmMain.h"

#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include <algorithm>

namespace {

constexpr int kWaitMs = 30000;
const QString kMountPoint = QStringLiteral("/media/anna/ORVSTICK");
const QString kGerman = QStringLiteral("Österreich: Ärger über Größe, Übung (gjpq)");

// The catalogue holds one model, and only its change note varies between tests. The download test
// must serve the names given here with ".txt" added: "fw4.bin" is fetched as "fw4.bin.txt".
QByteArray oneModel(const QString& change = QStringLiteral("Neu")) {
    return catalogueLines({{4,
                            {"Aurora HD", "aurora_hd.bmp", "fw4.bin", "01.10.2026", change,
                             "at4.sdx", "02.10.2026"}}});
}

// The tool tip a label shows when the mouse rests on it.
QString toolTipOf(QWidget& widget) {
    QToolTip::hideText();
    // sendEvent delivers the event before it returns, so the label has already reacted when the
    // tool tip is read below. An empty result means that no tip is showing.
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), widget.mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(&widget, &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

// Ink that would fall outside the label: the label is painted with room
// added around its contents, which moves nothing inside; any pixel in that
// added room is cut off at the label's real size.
int clippedInk(QLabel& label) {
    constexpr int room = 12;
    const QMargins original = label.contentsMargins();
    const QSize size = label.size();
    // Only overflow above and below is measured, as the width stays the same. A label 20 high
    // becomes 44 high: rows 12 to 31 are its real area, and ink in rows 0 to 11 or 32 to 43 counts
    // as clipped.
    label.setContentsMargins(original + QMargins(0, room, 0, room));
    label.resize(size.width(), size.height() + 2 * room);
    QImage image(label.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // DrawChildren alone leaves out the window background. Otherwise the added room would be
    // filled and every pixel there would count as ink.
    label.render(&image, {}, {}, QWidget::DrawChildren);
    label.setContentsMargins(original);
    label.resize(size);
    int pixels = 0;
    for (int y = 0; y < image.height(); ++y) {
        if (y >= room && y < room + size.height()) {
            continue;
        }
        for (int x = 0; x < image.width(); ++x) {
            pixels += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
        }
    }
    return pixels;
}

} // namespace

class TestWindowLayout : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { installGermanInterface(*QCoreApplication::instance()); }
    void sizeStaysAcrossARealDownload();
    void longTextsKeepTheSize_data();
    void longTextsKeepTheSize();
    void pathsKeepTheirLastName_data();
    void pathsKeepTheirLastName();
    void everyLabelFitsGermanText();
    void fitsSmallScreens();
    void picturesAreSharp();
};

void TestWindowLayout::sizeStaysAcrossARealDownload() {
    MainWindowFixture fixture;
    addStick(fixture.sysroot, QStringLiteral("sdb"), 1, kMountPoint, QStringLiteral("ORVSTICK"));
    // 3,000 blocks: 150 dots in the status text.
    QByteArray firmware(3000 * 2048, '\0');
    for (qsizetype i = 0; i < firmware.size(); ++i) {
        firmware[i] = char(i * 131 + i / 4096);
    }
    fixture.serveCatalogue(oneModel());
    fixture.serve("fw4.bin.txt", firmware);
    fixture.serve("at4.sdx.txt", "settings");
    frmMain* window = fixture.startLoaded(kWaitMs);
    QVERIFY(window);
    const QSize before = window->size();

    QSize largest = before;
    QString longestStatus;
    bool cutSeen = false;
    QString dotsHeard;
    int widestMinimum = 0;
    QTimer sampler;
    connect(&sampler, &QTimer::timeout, this, [&] {
        largest = largest.expandedTo(window->size());
        widestMinimum = std::max(widestMinimum, window->minimumSizeHint().width());
        const QString text = window->statusPanel2().text();
        if (text.size() > longestStatus.size()) {
            longestStatus = text;
        }
        cutSeen = cutSeen || window->statusPanel2().textLabel().isElided();
        // A screen reader hears the step, not the dots counting on.
        const QString heard = window->statusPanel2().textLabel().accessibleName();
        if (heard.contains(QStringLiteral(".."))) {
            dotsHeard = heard;
        }
    });
    sampler.start(5);
    QSignalSpy finished(window, &frmMain::updateRunFinished);
    QTest::mouseClick(window->ui().cmdChoose, Qt::LeftButton);
    QVERIFY(finished.wait(kWaitMs));
    sampler.stop();

    QVERIFY2(fixture.messages.calls.last().title == u"Update erfolgreich",
             qPrintable(fixture.messages.calls.last().prompt));
    QCOMPARE(largest, before);
    QCOMPARE(window->size(), before);
    // The window could still be made small: no text holds it wide.
    QVERIFY2(widestMinimum <= 400, qPrintable(QString::number(widestMinimum)));
    // The dots go on being counted; the panel shows what fits.
    QVERIFY2(longestStatus.startsWith(QStringLiteral("Firmware-Update ..........")),
             qPrintable(longestStatus));
    QVERIFY(cutSeen);
    QVERIFY2(dotsHeard.isEmpty(), qPrintable(dotsHeard));

    // What the panel cannot show is its text label's tool tip; the panel
    // keeps its own tool tip for the rest of it.
    const QString longStatus = QStringLiteral("Firmware-Update ") + QString(400, u'.');
    window->statusPanel2().set(longStatus, true, QStringLiteral("Firmwareupdate läuft..."));
    auto* text = window->statusPanel2().findChild<ElidedLabel*>();
    QVERIFY(text && text->isElided());
    QCOMPARE(toolTipOf(*text), longStatus);
    QCOMPARE(window->statusPanel2().toolTip(), QStringLiteral("Firmwareupdate läuft..."));
    QCOMPARE(window->size(), before);
}

// Qt Test runs the test once for each row. A row makes just one of the three texts long, so a
// failure points to its cause. The column names must match those in QFETCH.
void TestWindowLayout::longTextsKeepTheSize_data() {
    QTest::addColumn<QByteArray>("news");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("mountPoint");
    // The run of 4000 letters has no space to wrap at, while the text below offers one after every
    // word.
    const QString url = QStringLiteral("http://www.kelvora.example/") + QString(4000, u'x');
    const QString words = QStringLiteral("Senderliste überarbeitet, ").repeated(400);
    QTest::newRow("long news line")
        << ("Neu: " + words.toLatin1() + ";B;C;D") << "Neu" << kMountPoint;
    QTest::newRow("news with one long word")
        << (url.toLatin1() + ";" + url.toLatin1() + ";C;D") << "Neu" << kMountPoint;
    QTest::newRow("change note of 300,000 characters")
        << QByteArray("A;B;C;D") << QString(300000, u'y') << kMountPoint;
    QTest::newRow("change note with a URL")
        << QByteArray("A;B;C;D") << ("Siehe " + url + " für Details") << kMountPoint;
    QTest::newRow("long stick root")
        << QByteArray("A;B;C;D") << "Neu"
        << (QStringLiteral("/media/anna") +
            QStringLiteral("/Ein sehr langer Ordnername").repeated(12) +
            QStringLiteral("/ORVSTICK"));
}

void TestWindowLayout::longTextsKeepTheSize() {
    QFETCH(QByteArray, news);
    QFETCH(QString, change);
    QFETCH(QString, mountPoint);
    // The size the window has with short texts.
    QSize reference;
    {
        MainWindowFixture fixture;
        addStick(fixture.sysroot, QStringLiteral("sdb"), 1, kMountPoint,
                 QStringLiteral("ORVSTICK"));
        fixture.serveCatalogue(oneModel());
        frmMain* window = fixture.startLoaded(kWaitMs);
        QVERIFY(window);
        reference = window->size();
    }
    MainWindowFixture fixture;
    const QString root =
        addStick(fixture.sysroot, QStringLiteral("sdb"), 1, mountPoint, QStringLiteral("ORVSTICK"));
    fixture.serveCatalogue(oneModel(change), news);
    frmMain* window = fixture.startLoaded(kWaitMs);
    QVERIFY(window);
    QTest::qWait(50);
    // No text holds the window wide; it may grow for the lines the texts
    // take, but only as far as the screen's free area.
    const QScreen* screen = window->screen();
    QCOMPARE(window->width(), reference.width());
    QVERIFY(window->height() >= reference.height());
    QVERIFY(window->frameGeometry().height() <= screen->availableGeometry().height());
    QVERIFY(window->minimumSizeHint().width() <= screen->availableGeometry().width());

    // Whatever is cut shows whole as the tool tip.
    Ui::frmMain& ui = window->ui();
    QCOMPARE(ui.lblLW->text(), root);
    if (ui.lblLW->isElided()) {
        QCOMPARE(toolTipOf(*ui.lblLW), root);
        QVERIFY(ui.lblLW->shownText().endsWith(QStringLiteral("ORVSTICK/")));
    }
    for (WrappingLabel* label : {ui.lbl_news_0, ui.lbl_Aenderung}) {
        if (label->isCut()) {
            const QString tip = toolTipOf(*label);
            QVERIFY(!tip.isEmpty());
            QVERIFY(label->text().startsWith(tip.chopped(1)));
        }
    }
    QCOMPARE(ui.lbl_Aenderung->text(), change);
}

// What comes before the stick's folder decides nothing: wide or narrow
// letters in front once left too little room for "ORVSTICK/".
void TestWindowLayout::pathsKeepTheirLastName_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("shownEnd");
    const QString media = QStringLiteral("/media/anna/ORVSTICK/");
    QTest::newRow("narrow letters before") << "/tmp/iiiiiiiiiiiiiiiiiiii" + media << "/ORVSTICK/";
    QTest::newRow("wide letters before") << "/tmp/mmmmmmmmmmmmmmmmmmmm" + media << "/ORVSTICK/";
    QTest::newRow("many folders before")
        << "/tmp" + QStringLiteral("/Ein sehr langer Ordnername").repeated(12) + media
        << "/ORVSTICK/";
    QTest::newRow("no separator at the end") << "/tmp/WWWWWWWWWWWWWWWW/media/anna/ORVSTICK"
                                             << "/ORVSTICK";
    QTest::newRow("drive root") << "E:\\"
                                << "E:\\";
    // Too wide on its own: cut like any other text, the start still shown.
    QTest::newRow("name wider than the label") << "/media/anna/" + QString(80, u'W') + u'/' << "W/";
}

void TestWindowLayout::pathsKeepTheirLastName() {
    QFETCH(QString, path);
    QFETCH(QString, shownEnd);
    ElidedLabel label;
    label.setShowsPath(true);
    label.setText(path);
    label.resize(140, label.sizeHint().height());
    const QString shown = label.shownText();
    QVERIFY2(shown.endsWith(shownEnd), qPrintable(shown));
    QVERIFY2(label.fontMetrics().horizontalAdvance(shown) <= label.contentsRect().width(),
             qPrintable(shown));
    if (label.isElided()) {
        QVERIFY2(shown.startsWith(path.left(2)), qPrintable(shown));
    } else {
        QCOMPARE(shown, path);
    }
}

void TestWindowLayout::everyLabelFitsGermanText() {
    MainWindowFixture fixture;
    addStick(fixture.sysroot, QStringLiteral("sdb"), 1, kMountPoint, QStringLiteral("ORVSTICK"));
    fixture.serveCatalogue(oneModel(kGerman), kGerman.toLatin1());
    frmMain* window = fixture.startLoaded(kWaitMs);
    QVERIFY(window);
    window->statusPanel1().set(kGerman, true, {});
    window->statusPanel2().set(kGerman, true, {});
    QStringList checked;
    for (QLabel* label : window->findChildren<QLabel*>()) {
        // Left out are hidden labels, pictures, and labels limited to less than 20 pixels in
        // height.
        if (!label->isVisibleTo(window) || !label->pixmap().isNull() ||
            label->maximumHeight() < 20) {
            continue;
        }
        // The replacement has an accented capital and the descenders of "gjpq", so it reaches both
        // the top and the bottom of a line.
        if (label->text().isEmpty() || !label->text().contains(u'Ö')) {
            label->setText(kGerman);
        }
        QApplication::processEvents();
        // An unnamed label is reported by the class of its parent.
        const QString name = label->objectName().isEmpty()
                                 ? QString::fromLatin1(label->parent()->metaObject()->className())
                                 : label->objectName();
        QVERIFY2(clippedInk(*label) == 0, qPrintable(name));
        checked << name;
    }
    // Sure that the labels of each kind took part.
    for (const char* name : {"lbl_news_0", "lbl_Aenderung", "lblLW", "Label16", "Label21"}) {
        QVERIFY2(checked.contains(QString::fromLatin1(name)), name);
    }
}

void TestWindowLayout::fitsSmallScreens() {
    MainWindowFixture fixture;
    addStick(fixture.sysroot, QStringLiteral("sdb"), 1, kMountPoint, QStringLiteral("ORVSTICK"));
    fixture.serveCatalogue(oneModel());
    frmMain* window = fixture.startLoaded(kWaitMs);
    QVERIFY(window);
    // 1920 x 1080 at scale 2 leaves 960 x 540 logical pixels, less panels
    // and the window frame.
    const QSize minimum = window->minimumSizeHint().expandedTo(window->minimumSize());
    QVERIFY2(minimum.width() <= 900 && minimum.height() <= 460,
             qPrintable(QStringLiteral("%1 x %2").arg(minimum.width()).arg(minimum.height())));
    window->resize(900, 460);
    QApplication::processEvents();
    // Qt raises a size below the minimum to that minimum, so an exact match shows that the window
    // accepted it.
    QCOMPARE(window->size(), QSize(900, 460));
    // The first window fits the screen it opens on.
    const QRect available = window->screen()->availableGeometry();
    MainWindowFixture second;
    second.serveCatalogue(oneModel());
    frmMain& fresh = second.start();
    QVERIFY(fresh.width() <= available.width());
    QVERIFY(fresh.height() <= available.height());
}

void TestWindowLayout::picturesAreSharp() {
    MainWindowFixture fixture;
    fixture.serveCatalogue(oneModel());
    frmMain& window = fixture.start();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const qreal scale = window.devicePixelRatioF();
    for (QLabel* picture :
         {window.ui().Image2, window.ui().Image3, window.ui().Image4, window.ui().Image5}) {
        const QPixmap shown = picture->pixmap();
        QVERIFY(!shown.isNull());
        // As many pixels as the screen has, not a small picture blown up.
        QCOMPARE(shown.devicePixelRatio(), scale);
        // The file name follows from the object name: Image2 is compared with
        // ":/images/image2.png". At scale 2, a picture of 100 x 50 must be shown with 200 x 100
        // pixels and still measure 100 x 50 logically.
        const QSize logical =
            QPixmap(QStringLiteral(":/images/%1.png").arg(picture->objectName().toLower())).size();
        QCOMPARE(shown.deviceIndependentSize().toSize(), logical);
    }
}

QTEST_MAIN(TestWindowLayout)
#include "test_windowlayout.moc"
