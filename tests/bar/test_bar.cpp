/*
 * Checks the progress bar on two levels: planBar and cProgressBar::Plan return boxes, rounded
 * sizes and text as plain data, while ShowProgress paints into a QLabel's picture that is read
 * back pixel by pixel. Each colour channel is a pair {end, start}, and a box at position t gets
 * end + (start - end) * t. A first pass draws that gradient, then the start colour becomes
 * (0,200,0) and a second pass carries on to the right edge. A cProgressBar that has drawn keeps
 * the changed start colour, so a caller must set its colours again before each display that is to
 * look the same.
 */
#include "support/cProgressBar.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QTest>

namespace {

// The colours the stick panel sets before every display.
BarColours systemColours() {
    BarColours colours;
    // The end colour comes first: red is 200 at t 0 and 100 at t 1. Green and blue stay 0.
    colours.red = {200, 100};
    return colours;
}

// A constant size keeps the expected text positions independent of the fonts installed.
QSizeF fixedTextSize(const QString&) {
    return QSizeF(20, 10);
}

// A mismatch prints as three channels instead of one packed number. Alpha is left out, so it plays
// no part in the comparison.
QString rgbText(QRgb rgb) {
    return QStringLiteral("(%1,%2,%3)").arg(qRed(rgb)).arg(qGreen(rgb)).arg(qBlue(rgb));
}

// QRect::right() and bottom() are the last pixels inside the area, hence the <= in both loops. The
// area must lie within the image. Alpha is masked off on both sides.
bool hasPixel(const QImage& image, const QRect& area, QRgb colour) {
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

class TestBar : public QObject {
    Q_OBJECT
private slots:
    void passes_data();
    void passes();
    void nothingDrawn_data();
    void nothingDrawn();
    void lengthAndHeightRoundHalfToEven_data();
    void lengthAndHeightRoundHalfToEven();
    void textIsCentredOnUnroundedSize();
    void colourAt_data();
    void colourAt();
    void textColour_data();
    void textColour();
    void secondCallUsesChangedColours();
    void hugeRangeStopsAtRightEdge();

    void drawsIntoRetainedLabelPicture();
    void textIsBlackOverLightBar();
    void clearAndZeroLeaveBackground();
};

// The last box starts at length * t and ends at width * (t + 0.01). Value 50 has length 100 and a
// last t of 0.99, so it spans 99 to 202; value 100 goes on to t 1 and spans 200 to 204.02, past
// the width. The first-pass count is not simply the value: 50 gives 50 boxes, but 10 gives 11.
void TestBar::passes_data() {
    QTest::addColumn<qint32>("value");
    QTest::addColumn<qint32>("lower");
    QTest::addColumn<qint32>("upper");
    QTest::addColumn<int>("firstPass");
    QTest::addColumn<int>("secondPass");
    QTest::addColumn<QRgb>("lastOfFirstPass");
    QTest::addColumn<QRgb>("lastBox");
    QTest::addColumn<double>("lastX1");
    QTest::addColumn<double>("lastX2");
    QTest::addColumn<QString>("text");

    // Width 202: the bar length for value v is 2 v.
    QTest::newRow("100: dark-red gradient, green over the last 2 units")
        << 100 << 0 << 100 << 100 << 1 << qRgb(101, 0, 0) << qRgb(0, 200, 0) << 200.0 << 204.02
        << "100 %";
    QTest::newRow("50: tail colour from half the width to the edge")
        << 50 << 0 << 100 << 50 << 50 << qRgb(151, 0, 0) << qRgb(2, 198, 0) << 99.0 << 202.0
        << "50 %";
    QTest::newRow("above the upper bound draws as the upper bound")
        << 150 << 0 << 100 << 100 << 1 << qRgb(101, 0, 0) << qRgb(0, 200, 0) << 200.0 << 204.02
        << "100 %";
    // 5 is raised to 10, which makes the length 20 and the last start 0.99 * 20 = 19.8.
    QTest::newRow("below the lower bound draws as the lower bound")
        << 5 << 10 << 100 << 11 << 90 << qRgb(190, 0, 0) << qRgb(2, 198, 0) << 19.8 << 202.0
        << "10 %";
    // Length and percentage use different scales. The length takes 1 as a hundredth of 200 units,
    // which is 2, whatever the upper bound; the text takes it as a third of the range.
    QTest::newRow("1 of 0..3: one hundredth of the length, 33 %")
        << 1 << 0 << 3 << 2 << 99 << qRgb(199, 0, 0) << qRgb(2, 198, 0) << 1.98 << 202.0 << "33 %";
    // 12.5 becomes 13 here, whereas a length ending in a half goes to the even number.
    QTest::newRow("1 of 0..8: the percentage rounds halves up")
        << 1 << 0 << 8 << 2 << 99 << qRgb(199, 0, 0) << qRgb(2, 198, 0) << 1.98 << 202.0 << "13 %";
    // The first pass ends at t 0.98 with red 200 - 98 = 102. The second has boxes at 0.99 and 1,
    // so the last one is the full green.
    QTest::newRow("99: pass 2 ends at t = 1") << 99 << 0 << 100 << 99 << 2 << qRgb(102, 0, 0)
                                              << qRgb(0, 200, 0) << 198.0 << 204.02 << "99 %";
}

void TestBar::passes() {
    QFETCH(qint32, value);
    QFETCH(qint32, lower);
    QFETCH(qint32, upper);
    QFETCH(int, firstPass);
    QFETCH(int, secondPass);
    QFETCH(QRgb, lastOfFirstPass);
    QFETCH(QRgb, lastBox);
    QFETCH(double, lastX1);
    QFETCH(double, lastX2);
    QFETCH(QString, text);

    const BarPlan plan =
        planBar(systemColours(), 202, 20, value, lower, upper, true, fixedTextSize);
    QVERIFY(plan.drawn);
    QCOMPARE(int(plan.firstPassBoxes), firstPass);
    // Both passes share one list, the first pass in front; firstPassBoxes is the index where the
    // second begins.
    QCOMPARE(int(plan.boxes.size()) - firstPass, secondPass);

    const BarBox& first = plan.boxes.front();
    QCOMPARE(rgbText(first.colour), rgbText(qRgb(200, 0, 0)));
    QCOMPARE(first.x1, 0.0);
    QCOMPARE(first.y1, 0.0);
    QCOMPARE(first.y2, 20.0);
    QCOMPARE(rgbText(plan.boxes[plan.firstPassBoxes - 1].colour), rgbText(lastOfFirstPass));
    const BarBox& last = plan.boxes.back();
    QCOMPARE(rgbText(last.colour), rgbText(lastBox));
    // QCOMPARE allows doubles a tiny relative error, so products such as 0.99 * 19.8 need not
    // match to the last bit. Against 0.0, as for the first box, there is no such slack.
    QCOMPARE(last.x1, lastX1);
    QCOMPARE(last.x2, lastX2);
    QCOMPARE(last.y2, 20.0);
    QVERIFY(plan.hasText);
    QCOMPARE(plan.text, text);

    // Every first-pass box begins where the one before it ended.
    for (std::size_t i = 1; i < plan.firstPassBoxes; ++i) {
        QCOMPARE(plan.boxes[i].x1, plan.boxes[i - 1].x2);
    }
}

void TestBar::nothingDrawn_data() {
    QTest::addColumn<qint32>("value");
    QTest::addColumn<qint32>("lower");
    QTest::addColumn<qint32>("upper");
    QTest::newRow("zero") << 0 << 0 << 100;
    // -5 lies within the bounds here, so limiting does not change it; the negative value itself
    // keeps the bar from being drawn.
    QTest::newRow("negative") << -5 << -10 << 100;
    QTest::newRow("below a lower bound of 0") << -5 << 0 << 100;
    // 5 is limited to the upper bound, and the resulting 0 draws nothing.
    QTest::newRow("upper bound 0") << 5 << 0 << 0;
    QTest::newRow("upper bound negative") << 5 << -10 << -1;
}

void TestBar::nothingDrawn() {
    QFETCH(qint32, value);
    QFETCH(qint32, lower);
    QFETCH(qint32, upper);
    cProgressBar bar;
    bar.StartFarbe(100, 0, 0);
    bar.EndFarbe(200, 0, 0);
    const BarPlan plan = bar.Plan(202, 20, value, lower, upper, true, fixedTextSize);
    QVERIFY(!plan.drawn);
    QVERIFY(plan.boxes.empty());
    QVERIFY(!plan.hasText);
    QVERIFY(plan.text.isEmpty());
    // The display stopped before its colour change.
    QCOMPARE(bar.colours().red, (std::array<qint32, 2>{200, 100}));
    // A drawn bar would have left red {200, 0} and green {0, 200} behind.
    QCOMPARE(bar.colours().green, (std::array<qint32, 2>{0, 0}));
}

// The length is (width - 2) * value / 100, then rounded: 50 * 3 / 100 = 1.5 becomes 2, and 50 * 5
// / 100 = 2.5 becomes 2 as well. The height follows the same rule, so 20.5 gives 20 and 21.5 gives
// 22.
void TestBar::lengthAndHeightRoundHalfToEven_data() {
    QTest::addColumn<float>("width");
    QTest::addColumn<float>("height");
    QTest::addColumn<qint32>("value");
    QTest::addColumn<double>("length");
    QTest::addColumn<double>("barHeight");
    // Width 52: the length is exactly value / 2.
    QTest::newRow("1.5 up, 20.5 down") << 52.f << 20.5f << 3 << 2.0 << 20.0;
    QTest::newRow("2.5 down, 21.5 up") << 52.f << 21.5f << 5 << 2.0 << 22.0;
    QTest::newRow("3.5 up") << 52.f << 20.f << 7 << 4.0 << 20.0;
    QTest::newRow("value 100 leaves 2 units") << 300.f << 20.f << 100 << 298.0 << 20.0;
}

void TestBar::lengthAndHeightRoundHalfToEven() {
    QFETCH(float, width);
    QFETCH(float, height);
    QFETCH(qint32, value);
    QFETCH(double, length);
    QFETCH(double, barHeight);
    // Without text no size is measured, so an empty function will do.
    const BarPlan plan = planBar(systemColours(), width, height, value, 0, 100, false, {});
    QCOMPARE(plan.length, length);
    QCOMPARE(plan.height, barHeight);
    QCOMPARE(plan.boxes.back().y2, barHeight);
    QVERIFY(!plan.hasText);
}

void TestBar::textIsCentredOnUnroundedSize() {
    const BarPlan plan = planBar(systemColours(), 202.5f, 21.5f, 37, 0, 100, true, fixedTextSize);
    QCOMPARE(plan.text, QStringLiteral("37 %"));
    // (202.5 - 20) / 2 = 91.25 and (21.5 - 10) / 2 = 5.75. Centring on the rounded height of 22
    // would give y = 6 instead.
    QCOMPARE(plan.textPosition, QPointF(91.25, 5.75));
}

void TestBar::colourAt_data() {
    QTest::addColumn<qint32>("endRed");
    QTest::addColumn<qint32>("startRed");
    QTest::addColumn<double>("t");
    QTest::addColumn<int>("red");
    QTest::newRow("t 0 is the end colour") << 200 << 100 << 0.0 << 200;
    QTest::newRow("t 1 is the start colour") << 200 << 100 << 1.0 << 100;
    // 101 + (51 - 101) * 0.01 = 100.5. The next two rows show that a half can go either way: 102.5
    // down to 102, 101.5 up to 102.
    QTest::newRow("100.5 rounds to even") << 101 << 51 << 0.01 << 100;
    QTest::newRow("102.5 rounds to even") << 103 << 53 << 0.01 << 102;
    QTest::newRow("101.5 rounds to even") << 102 << 52 << 0.01 << 102;
    QTest::newRow("above 255 limited") << 300 << 300 << 0.5 << 255;
    // The mix is -50 before the limit. Limiting comes after mixing, as the start value itself may
    // lie outside 0..255.
    QTest::newRow("below 0 limited") << 0 << -100 << 0.5 << 0;
}

void TestBar::colourAt() {
    QFETCH(qint32, endRed);
    QFETCH(qint32, startRed);
    QFETCH(double, t);
    QFETCH(int, red);
    BarColours colours;
    colours.red = {endRed, startRed};
    colours.green = {0, 200};
    const QRgb colour = barColourAt(colours, t);
    QCOMPARE(qRed(colour), red);
    // nearbyint follows the current rounding mode, by default halves to even, the same rule as for
    // red.
    QCOMPARE(qGreen(colour), int(std::nearbyint(200 * t)));
    QCOMPARE(qBlue(colour), 0);
}

// The ground's brightness decides: below 128 the text is white, from 128 on it is black. Green
// weighs far more than red, so full green gets black text and full red gets white.
void TestBar::textColour_data() {
    QTest::addColumn<QRgb>("pixel");
    QTest::addColumn<QRgb>("text");
    const QRgb black = qRgb(0, 0, 0);
    const QRgb white = qRgb(255, 255, 255);
    QTest::newRow("brightness 127 gives white") << qRgb(127, 127, 127) << white;
    QTest::newRow("brightness 128 gives black") << qRgb(128, 128, 128) << black;
    QTest::newRow("white ground") << qRgb(255, 255, 255) << black;
    QTest::newRow("black ground") << qRgb(0, 0, 0) << white;
    QTest::newRow("red 255: 76.5 rounds to 76") << qRgb(255, 0, 0) << white;
    QTest::newRow("green 255: 150") << qRgb(0, 255, 0) << black;
    // Green 198 scales to a brightness of about 117, so text over the tail of the bar is white.
    QTest::newRow("tail colour") << qRgb(2, 198, 0) << white;
}

void TestBar::textColour() {
    QFETCH(QRgb, pixel);
    QFETCH(QRgb, text);
    QCOMPARE(rgbText(barTextColourOver(pixel)), rgbText(text));
}

// The first call ends with the start colour changed to green, and the second call's first pass
// already mixes towards it. At t 0.01 red drops by 1 in the first call, but by 2 in the second,
// with 2 of green added.
void TestBar::secondCallUsesChangedColours() {
    cProgressBar bar;
    bar.StartFarbe(100, 0, 0);
    bar.EndFarbe(200, 0, 0);
    const BarPlan first = bar.Plan(202, 20, 50, 0, 100, false, {});
    QCOMPARE(rgbText(first.boxes[1].colour), rgbText(qRgb(199, 0, 0)));
    QCOMPARE(bar.colours().red, (std::array<qint32, 2>{200, 0}));
    QCOMPARE(bar.colours().green, (std::array<qint32, 2>{0, 200}));

    const BarPlan second = bar.Plan(202, 20, 50, 0, 100, false, {});
    QCOMPARE(rgbText(second.boxes[1].colour), rgbText(qRgb(198, 2, 0)));
    // The last first-pass box is at t 0.49: red 200 - 98 = 102, green 98.
    QCOMPARE(rgbText(second.boxes[second.firstPassBoxes - 1].colour), rgbText(qRgb(102, 98, 0)));
}

// The unlimited length would be 200 * 2000000000 / 100, or 4000000000 units, so the boxes have to
// end at the width and not at the value. The percentage must also survive value * 100, which does
// not fit in 32 bits.
void TestBar::hugeRangeStopsAtRightEdge() {
    // With a large range the value still counts as hundredths of the width.
    const BarPlan plan =
        planBar(systemColours(), 202, 20, 2000000000, 0, 2000000000, true, fixedTextSize);
    QVERIFY(plan.drawn);
    QVERIFY(!plan.boxes.empty());
    QVERIFY(plan.boxes.size() < 1000);
    QVERIFY(plan.boxes.back().x1 < 202);
    QCOMPARE(plan.text, QStringLiteral("100 %"));
}

void TestBar::drawsIntoRetainedLabelPicture() {
    QLabel label;
    label.resize(202, 20);
    cProgressBar bar;
    bar.StartFarbe(100, 0, 0);
    bar.EndFarbe(200, 0, 0);
    bar.ShowProgress(label, 50, 0, 100, true);

    const QPixmap picture = label.pixmap();
    QCOMPARE(picture.deviceIndependentSize().toSize(), QSize(202, 20));
    const QImage image = picture.toImage();
    QCOMPARE(rgbText(image.pixel(0, 10)), rgbText(qRgb(200, 0, 0)));
    // Value 50 makes the bar 100 units long, so x 25 is at t 0.25 and red is 200 - 25 = 175.
    QCOMPARE(rgbText(image.pixel(25, 2)), rgbText(qRgb(175, 0, 0)));
    QCOMPARE(rgbText(image.pixel(201, 10)), rgbText(qRgb(2, 198, 0)));
    // The middle of the bar is dark green: the text is white.
    QVERIFY(hasPixel(image, QRect(70, 0, 62, 20), qRgb(255, 255, 255)));

    // The label shows the kept picture whenever it paints.
    const QImage shown = label.grab().toImage();
    QCOMPARE(rgbText(shown.pixel(0, 10)), rgbText(qRgb(200, 0, 0)));
    QCOMPARE(rgbText(shown.pixel(201, 10)), rgbText(qRgb(2, 198, 0)));
}

// At value 100 the second pass begins only at x 200, so the ground under the centred text is still
// white and the text turns black.
void TestBar::textIsBlackOverLightBar() {
    QLabel label;
    label.resize(202, 20);
    cProgressBar bar;
    bar.StartFarbe(255, 255, 255);
    bar.EndFarbe(255, 255, 255);
    bar.ShowProgress(label, 100, 0, 100, true);
    const QImage image = label.pixmap().toImage();
    QCOMPARE(rgbText(image.pixel(0, 10)), rgbText(qRgb(255, 255, 255)));
    QVERIFY(hasPixel(image, QRect(70, 0, 62, 20), qRgb(0, 0, 0)));
}

void TestBar::clearAndZeroLeaveBackground() {
    QLabel label;
    label.resize(120, 16);
    const QRgb background = label.palette().color(label.backgroundRole()).rgb();
    cProgressBar bar;
    bar.ShowProgress(label, 80, 0, 100, true);
    QVERIFY(label.pixmap().toImage().pixel(0, 8) != background);

    bar.ShowProgress(label, 0, 0, 100, true);
    QImage image = label.pixmap().toImage();
    QCOMPARE(image.size(), QSize(120, 16));
    // Text would be pure black or pure white, so finding neither shows that the percentage is gone
    // too. This needs a palette background that is itself neither of the two.
    QVERIFY(!hasPixel(image, image.rect(), qRgb(0, 0, 0)) &&
            !hasPixel(image, image.rect(), qRgb(255, 255, 255)));
    QCOMPARE(rgbText(image.pixel(0, 8)), rgbText(background));
    QCOMPARE(rgbText(image.pixel(60, 8)), rgbText(background));

    // Draws again first, since the picture is already blank after the zero display and Clear would
    // have nothing to remove.
    bar.ShowProgress(label, 80, 0, 100, true);
    cProgressBar::Clear(label);
    image = label.pixmap().toImage();
    QCOMPARE(image.size(), QSize(120, 16));
    QCOMPARE(rgbText(image.pixel(0, 8)), rgbText(background));
    QCOMPARE(rgbText(image.pixel(119, 15)), rgbText(background));
}

// QLabel and QPixmap need a QApplication, which this macro creates.
QTEST_MAIN(TestBar)
#include "test_bar.moc"
