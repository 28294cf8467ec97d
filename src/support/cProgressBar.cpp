/*
 * Turns a progress value into a row of coloured boxes and paints them into a pixmap that the label
 * keeps. ShowProgress makes a blank picture, has Plan work out the boxes, fills them in order,
 * then reads the painted picture to pick a readable text colour. planBar works from its arguments
 * alone; what lasts between displays is m_colours, which Plan overwrites after a drawn bar, so
 * colours set beforehand serve one drawn display.
 */
#include "cProgressBar.h"

#include <QColor>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kStep = 0.01;

// Rounds halves to even, as the bar's arithmetic was designed with.
double roundHalfEven(double x) {
    return std::nearbyint(x);
}

// Blends from entry 0 at t = 0 to entry 1 at t = 1: {200, 0} at t = 0.25 gives 150. The clamp
// matters because t passes 1 for values above 100.
int channelAt(const std::array<qint32, 2>& channel, double t) {
    const double c = roundHalfEven(double(channel[0]) - (double(channel[0]) - channel[1]) * t);
    return int(std::clamp(c, 0.0, 255.0));
}

// The colours a display leaves behind and uses for its second pass.
BarColours secondPassColours() {
    BarColours colours;
    colours.red = {200, 0};
    colours.green = {0, 200};
    colours.blue = {0, 0};
    return colours;
}

// Sized in device pixels but drawn in the label's units: 200 x 20 at ratio 2 makes a 400 x 40
// picture. A label without room gives a null pixmap, which callers must expect.
QPixmap blankPicture(const QLabel& target) {
    const QSize inner = target.contentsRect().size();
    if (inner.isEmpty()) {
        return {};
    }
    const qreal ratio = target.devicePixelRatioF();
    QPixmap picture(inner * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(target.palette().color(target.backgroundRole()));
    return picture;
}

// Needs a non-null picture, or the clamp's upper bound falls below 0. Clamping covers text wider
// than the box, whose corner has a negative x.
QRgb pixelUnder(const QPixmap& picture, QPointF position) {
    const QImage image = picture.toImage();
    const qreal ratio = picture.devicePixelRatio();
    const int x = std::clamp(int(std::floor(position.x() * ratio)), 0, image.width() - 1);
    const int y = std::clamp(int(std::floor(position.y() * ratio)), 0, image.height() - 1);
    return image.pixel(x, y);
}

} // namespace

QRgb barColourAt(const BarColours& colours, double t) {
    return qRgb(channelAt(colours.red, t), channelAt(colours.green, t), channelAt(colours.blue, t));
}

QRgb barTextColourOver(QRgb pixel) {
    const double brightness =
        roundHalfEven(0.3 * qRed(pixel) + 0.59 * qGreen(pixel) + 0.11 * qBlue(pixel));
    return brightness > 127 ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
}

BarPlan planBar(const BarColours& colours, float width, float height, qint32 value, qint32 lower,
                qint32 upper, bool textFlag, const BarTextMeasure& measure) {
    if (value < lower) {
        value = lower;
    }
    // The upper bound is applied last, so it wins if the bounds cross: 5 with bounds 10 and 8
    // becomes 8.
    if (value > upper) {
        value = upper;
    }
    // Measured against upper alone; lower plays no part. 50 of 200 gives 25, and 1 of 8 gives
    // 12.5, rounded up to 13.
    const double percent =
        upper > 0 ? std::floor(double(value) / double(upper) * 100.0 + 0.5) : 100.0;
    const double w = width;
    BarPlan plan;
    // The value counts as hundredths of the width, whatever the bounds.
    plan.length = roundHalfEven((w - 2.0) / 100.0 * value);
    plan.height = roundHalfEven(height);
    // Length and height are already set here, so even an undrawn plan reports them.
    if (value <= 0) {
        return plan;
    }
    plan.drawn = true;
    const double l = plan.length;
    const double h = plan.height;
    const double share = value / 100.0;

    // t is summed, not multiplied: a pass often ends one step before its bound.
    for (double t = 0; t <= share; t += kStep) {
        // Above 100 the bar runs past the right edge; what lies beyond it is
        // never seen, and the pass could otherwise run for billions of boxes.
        if (value > 100 && (l <= 0 || l * t >= w)) {
            // With width 202 and value 200 the length is 400, so the pass stops near t = 0.51. A
            // length of 0 or less could not reach the edge, hence its own test.
            break;
        }
        plan.boxes.push_back({l * t, 0, l * (t + kStep), h, barColourAt(colours, t)});
    }
    plan.firstPassBoxes = plan.boxes.size();

    const BarColours second = secondPassColours();
    // Restarts at share itself, not at the summed t. Left edges scale with the bar length and
    // right edges with the full width, so boxes overlap and their order decides what shows. Width
    // 202 and value 50 give a first box from 50 to about 103. Above 100 this pass is empty.
    for (double t = share; t <= 1; t += kStep) {
        plan.boxes.push_back({l * t, 0, w * (t + kStep), h, barColourAt(second, t)});
    }

    if (textFlag) {
        plan.hasText = true;
        plan.text = QString::number(qint16(percent)) + QStringLiteral(" %");
        const QSizeF size = measure ? measure(plan.text) : QSizeF();
        plan.textPosition = QPointF((w - size.width()) / 2, (double(height) - size.height()) / 2);
    }
    return plan;
}

void cProgressBar::EndFarbe(qint16 R0, qint16 G0, qint16 B0) {
    m_colours.red[0] = R0;
    m_colours.green[0] = G0;
    m_colours.blue[0] = B0;
}

void cProgressBar::StartFarbe(qint16 R1, qint16 G1, qint16 B1) {
    m_colours.red[1] = R1;
    m_colours.green[1] = G1;
    m_colours.blue[1] = B1;
}

// The plan is made before the colours change, so it still shows the caller's. An undrawn bar
// leaves them as they were.
BarPlan cProgressBar::Plan(float width, float height, qint32 value, qint32 lower, qint32 upper,
                           bool textFlag, const BarTextMeasure& measure) {
    BarPlan plan = planBar(m_colours, width, height, value, lower, upper, textFlag, measure);
    if (plan.drawn) {
        // These match secondPassColours; change both together.
        StartFarbe(0, 200, 0);
        EndFarbe(200, 0, 0);
    }
    return plan;
}

void cProgressBar::ShowProgress(QLabel& target, qint32 value, qint32 lower, qint32 upper,
                                bool textFlag) {
    QPixmap picture = blankPicture(target);
    const QSize inner = target.contentsRect().size();
    const QFontMetricsF metrics(target.font());
    // Runs before the null check, so the colours change even when the label has no room to draw.
    const BarPlan plan = Plan(float(inner.width()), float(inner.height()), value, lower, upper,
                              textFlag, [&](const QString& text) {
                                  return QSizeF(metrics.horizontalAdvance(text), metrics.height());
                              });
    if (picture.isNull()) {
        target.setPixmap(picture);
        return;
    }
    {
        // The block ends this painter before the picture is read back and painted on again.
        QPainter painter(&picture);
        for (const BarBox& box : plan.boxes) {
            painter.fillRect(box.rect(), QColor(box.colour));
        }
    }
    if (plan.hasText) {
        // The single pixel under the text's top left corner decides the colour of the whole text.
        const QRgb textColour = barTextColourOver(pixelUnder(picture, plan.textPosition));
        QPainter painter(&picture);
        painter.setFont(target.font());
        painter.setPen(QColor(textColour));
        // drawText places the baseline, so the ascent moves the top left corner down to it.
        painter.drawText(plan.textPosition + QPointF(0, metrics.ascent()), plan.text);
    }
    // The label keeps the picture, so it survives being covered and uncovered.
    target.setPixmap(picture);
}

void cProgressBar::Clear(QLabel& target) {
    target.setPixmap(blankPicture(target));
}
