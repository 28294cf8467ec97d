/*
 * Paints the artwork in code with QPainter. The public drawing functions create an image, switch
 * on smoothing and place shared shapes, such as the dish and the stick, by moving and scaling the
 * painter. Images from transparentImage follow the scale set by setScale, so that has to be called
 * before drawing; receiver and statusStick create opaque images of fixed size and ignore it. Later
 * shapes cover earlier ones, so the order of the drawing steps matters.
 */
#include "painting.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace artwork {
namespace {

const QColor kBlue(0x1d, 0x4f, 0x91);
const QColor kBlueLight(0x3f, 0x7f, 0xcf);
const QColor kOrange(0xf0, 0x8a, 0x24);
const QColor kMetal(0xb8, 0xbe, 0xc6);
const QColor kMetalDark(0x6d, 0x75, 0x80);
// BMP has no alpha; the status bar shows it on the usual window grey.
const QColor kWindowGrey(0xef, 0xef, 0xef);

// Shared by all drawing calls and kept at 1 or more by setScale.
int g_scale = 1;

// Drawn in the logical size; a scale of 2 gives the same picture with twice
// the pixels for screens at scale factor 2.
QImage transparentImage(int width, int height) {
    QImage image(width * g_scale, height * g_scale, QImage::Format_ARGB32_Premultiplied);
    // Set before a painter opens the image: callers then keep drawing in logical units, and at
    // scale 2 the point (220, 56) lands on pixel (440, 112).
    image.setDevicePixelRatio(g_scale);
    // A new QImage holds undefined pixels, so it has to be cleared.
    image.fill(Qt::transparent);
    return image;
}

QFont brandFont(qreal pixelSize, QFont::Weight weight) {
    // Qt substitutes another family where this one is not installed; the text then has other
    // widths.
    QFont font(QStringLiteral("DejaVu Sans"));
    // Pixels, not points, keep the text independent of the screen resolution. Qt wants a size
    // above 0, so 0.4, rounded to 0, becomes 1.
    font.setPixelSize(qMax(1, qRound(pixelSize)));
    font.setWeight(weight);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

// The hints belong to the painter, so each new one has to pass through here.
void beginSmooth(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
}

// The dish in a 64 x 64 design box; the painter is scaled by the caller.
void drawDish(QPainter& painter, const QColor& shell, const QColor& line, const QColor& accent) {
    painter.save();
    // Mast and foot.
    painter.setPen(Qt::NoPen);
    painter.setBrush(line);
    // The mast reaches down to 56 and the foot starts at 54, so the two overlap and leave no gap.
    painter.drawRect(QRectF(27, 36, 5, 20));
    painter.drawRoundedRect(QRectF(16, 54, 27, 6), 2, 2);

    // The reflector, turned towards the sky.
    painter.translate(26, 28);
    // The origin now lies in the centre of the reflector, so it turns about its own middle. As y
    // points down, a negative angle turns it anticlockwise.
    painter.rotate(-35);
    // These points lie in the turned coordinates, so the shading turns with the dish.
    QLinearGradient shade(QPointF(-10, -22), QPointF(10, 22));
    shade.setColorAt(0, shell.lighter(115));
    shade.setColorAt(1, shell.darker(125));
    painter.setPen(QPen(line, 2.2));
    painter.setBrush(shade);
    painter.drawEllipse(QRectF(-9, -24, 18, 48));
    // Back to the 64 x 64 box, in which the arm and the waves are measured.
    painter.restore();

    // Arm and LNB.
    painter.save();
    painter.setPen(QPen(line, 2.4, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(28, 29), QPointF(42, 20));
    painter.setPen(Qt::NoPen);
    painter.setBrush(accent);
    // The arm ends at (42, 20), so the LNB, turned like the reflector, covers its tip.
    painter.translate(43, 19);
    painter.rotate(-35);
    painter.drawRoundedRect(QRectF(-3, -5, 7, 10), 2, 2);
    painter.restore();

    // Signal waves coming in from the satellite.
    painter.save();
    painter.setBrush(Qt::NoBrush);
    for (int wave = 0; wave < 2; ++wave) {
        const qreal r = 6 + wave * 6;
        painter.setPen(QPen(accent, 2.2, Qt::SolidLine, Qt::RoundCap));
        // Angles count in sixteenths of a degree, anticlockwise from three o'clock. From 180
        // degrees over 90 this is the lower left quarter of the circle, so with radii 6 and 12
        // around (60, 4) both arcs open towards the dish and stay inside the box.
        painter.drawArc(QRectF(60 - r, 4 - r, 2 * r, 2 * r), 180 * 16, 90 * 16);
    }
    painter.restore();
}

// An upright stick in a w x h box at the origin: connector on top.
void drawUprightStick(QPainter& painter, qreal w, qreal h, const QColor& body, const QColor& rim) {
    const qreal plugH = h * 0.3;
    // The connector is 2 units longer than its share, and the housing drawn later covers its lower
    // edge. In a box of 17 x 34 the housing starts at 10.2 and the connector reaches down to 12.2.
    const QRectF plug(w * 0.2, 0, w * 0.6, plugH + 2);
    const QRectF housing(0, plugH, w, h - plugH);
    // The rim grows with the stick, 1.4 for a width of 17, but never gets thinner than 1.
    painter.setPen(QPen(rim, qMax(1.0, w / 12)));
    painter.setBrush(kMetal);
    painter.drawRect(plug);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kMetalDark);
    // The two contact holes cover 20 to 40 and 60 to 80 percent of the connector's width, so they
    // lie evenly about its middle.
    painter.drawRect(
        QRectF(plug.left() + plug.width() * 0.2, plugH * 0.3, plug.width() * 0.2, plugH * 0.3));
    painter.drawRect(
        QRectF(plug.left() + plug.width() * 0.6, plugH * 0.3, plug.width() * 0.2, plugH * 0.3));
    QLinearGradient shade(housing.topLeft(), housing.topRight());
    shade.setColorAt(0, body.lighter(130));
    shade.setColorAt(1, body.darker(115));
    // The holes were filled without a pen, so the rim pen has to be set again.
    painter.setPen(QPen(rim, qMax(1.0, w / 12)));
    painter.setBrush(shade);
    painter.drawRoundedRect(housing, w * 0.2, w * 0.2);
}

void drawUsbTrident(QPainter& painter, const QRectF& box, const QColor& colour) {
    // In a 20 x 20 design box.
    painter.save();
    painter.translate(box.topLeft());
    // Moved first, then scaled, so the position of the box counts in the caller's units. For the
    // box (14, 5, 28, 28) the factor is 1.4, and the design point (10, 3) lands on (28, 9.2).
    painter.scale(box.width() / 20, box.height() / 20);
    painter.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawLine(QPointF(10, 3), QPointF(10, 16));
    // The branches leave the stem at different heights, 12 and 14, and end where the circle and
    // the square are drawn below.
    QPainterPath left;
    left.moveTo(10, 12);
    left.lineTo(5, 8);
    left.lineTo(5, 6);
    painter.drawPath(left);
    QPainterPath right;
    right.moveTo(10, 14);
    right.lineTo(15, 10);
    right.lineTo(15, 8);
    painter.drawPath(right);
    // The solid shapes go without a pen, which would make them larger by half its width on each
    // side.
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    QPolygonF arrow;
    arrow << QPointF(10, 0.5) << QPointF(12.5, 4) << QPointF(7.5, 4);
    painter.drawPolygon(arrow);
    painter.drawEllipse(QPointF(5, 5.5), 1.6, 1.6);
    painter.drawRect(QRectF(13.6, 6.2, 2.8, 2.8));
    painter.drawEllipse(QPointF(10, 17.3), 2.2, 2.2);
    painter.restore();
}

enum class ReceiverStyle { Black, Silver, Recorder };

ReceiverStyle styleFor(const QString& modelName) {
    // Asked before "HD", so a name with both, such as "HD PVR", gives a recorder. The search is
    // case sensitive, and a name with neither, even an empty one, gives the black box.
    if (modelName.contains(QStringLiteral("PVR"))) {
        return ReceiverStyle::Recorder;
    }
    if (modelName.contains(QStringLiteral("HD"))) {
        return ReceiverStyle::Silver;
    }
    return ReceiverStyle::Black;
}

// Largest font up to maxPixels in which text fits into width.
QFont fittingFont(const QString& text, qreal width, int maxPixels, QFont::Weight weight) {
    // Measures from maxPixels down to 7. The last resort of 6 is returned unmeasured, so a very
    // long text can still be wider than width.
    for (int pixels = maxPixels; pixels > 6; --pixels) {
        const QFont font = brandFont(pixels, weight);
        if (QFontMetricsF(font).horizontalAdvance(text) <= width) {
            return font;
        }
    }
    return brandFont(6, weight);
}

} // namespace

void setScale(int scale) {
    // A scale of 0 or less would give images without pixels, so it counts as 1.
    g_scale = scale < 1 ? 1 : scale;
}

QImage windowIcon(int size, bool withStick) {
    QImage image = transparentImage(size, size);
    QPainter painter(&image);
    beginSmooth(painter);
    // Maps the 64 x 64 design box to the icon: 16 pixels give the factor 0.25 and 256 give 4. The
    // device pixel ratio is applied on top of this.
    painter.scale(size / 64.0, size / 64.0);
    drawDish(painter, QColor(0xe6, 0xea, 0xf0), kBlue, kOrange);
    if (withStick) {
        // The stick covers 43 to 60 across and 27 to 61 down, in the lower right corner and clear
        // of the LNB. Its white rim sets it off from the dish.
        painter.translate(43, 27);
        drawUprightStick(painter, 17, 34, kBlueLight, Qt::white);
    }
    return image;
}

QImage wordmark() {
    QImage image = transparentImage(220, 56);
    QPainter painter(&image);
    beginSmooth(painter);

    // Orbit behind the name, with the satellite riding on it.
    painter.setPen(QPen(kOrange, 3, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    // From 20 degrees over 140 to 160 degrees: only the upper part of the ellipse, open at both
    // ends.
    painter.drawArc(QRectF(4, 6, 212, 44), 20 * 16, 140 * 16);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kOrange);
    // At x = 186 the orbit runs at about y = 12.7, so this dot of radius 4 overlaps the line. If
    // one is moved, the other has to follow.
    painter.drawEllipse(QPointF(186, 10.5), 4, 4);

    painter.setFont(brandFont(30, QFont::Black));
    painter.setPen(kBlue);
    painter.drawText(QRectF(0, 12, 220, 36), Qt::AlignCenter, QStringLiteral("ORVANTA"));
    painter.setFont(brandFont(9, QFont::Bold));
    painter.setPen(kMetalDark);
    painter.drawText(QRectF(0, 44, 220, 12), Qt::AlignCenter, QStringLiteral("SATELLITENEMPFANG"));
    return image;
}

QImage dishEmblem() {
    QImage image = transparentImage(56, 56);
    QPainter painter(&image);
    beginSmooth(painter);
    // The light centre lies up and to the left of the middle. The farthest point of the disc is
    // about 39.8 away, so a radius of 40 reaches the dark end just at the rim.
    QRadialGradient fill(QPointF(20, 18), 40);
    fill.setColorAt(0, kBlueLight);
    fill.setColorAt(1, kBlue);
    painter.setPen(QPen(kOrange, 2));
    painter.setBrush(fill);
    // Inset by 1 because half of the 2 wide pen lies outside the shape; the ring then ends exactly
    // at the image border.
    painter.drawEllipse(QRectF(1, 1, 54, 54));
    painter.translate(9, 8);
    // Shrinks the 64 units of the dish to 38, so its box spans 9 to 47 across and 8 to 46 down
    // within the disc.
    painter.scale(38 / 64.0, 38 / 64.0);
    drawDish(painter, Qt::white, Qt::white, kOrange);
    return image;
}

QImage usbBadge() {
    QImage image = transparentImage(56, 56);
    QPainter painter(&image);
    beginSmooth(painter);
    QLinearGradient fill(QPointF(0, 0), QPointF(0, 56));
    fill.setColorAt(0, kOrange.lighter(115));
    fill.setColorAt(1, kOrange.darker(115));
    painter.setPen(QPen(kOrange.darker(140), 1.5));
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(1, 1, 54, 54), 10, 10);
    // The symbol ends at y = 33 and the caption box starts at 34, so they do not touch.
    drawUsbTrident(painter, QRectF(14, 5, 28, 28), Qt::white);
    painter.setPen(Qt::white);
    painter.setFont(brandFont(12, QFont::Bold));
    painter.drawText(QRectF(0, 34, 56, 18), Qt::AlignCenter, QStringLiteral("USB 2.0"));
    return image;
}

QImage hardDisk() {
    // Wider than high: the case ends at x = 62 and the rest is room for the cable.
    QImage image = transparentImage(72, 56);
    QPainter painter(&image);
    beginSmooth(painter);

    // Cable first, so the case covers its end.
    QPainterPath cable;
    cable.moveTo(60, 30);
    // The end at (70, 54) keeps 2 units from the borders, enough for the round cap of the 3 wide
    // line.
    cable.cubicTo(72, 30, 60, 50, 70, 54);
    painter.setPen(QPen(kMetalDark, 3, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(cable);

    // The gradient runs over the height of the case, 8 to 50, and has to change with it.
    QLinearGradient shade(QPointF(0, 8), QPointF(0, 50));
    shade.setColorAt(0, QColor(0x4a, 0x52, 0x5e));
    shade.setColorAt(1, QColor(0x24, 0x28, 0x2f));
    painter.setPen(QPen(QColor(0x15, 0x17, 0x1b), 1.5));
    painter.setBrush(shade);
    painter.drawRoundedRect(QRectF(4, 8, 58, 42), 6, 6);

    painter.setPen(Qt::NoPen);
    painter.setBrush(kBlue);
    painter.drawRoundedRect(QRectF(10, 14, 34, 12), 2, 2);
    painter.setPen(Qt::white);
    painter.setFont(brandFont(8, QFont::Bold));
    // Uses the rectangle of the blue label, so the text stays centred on it.
    painter.drawText(QRectF(10, 14, 34, 12), Qt::AlignCenter, QStringLiteral("FAT32"));
    painter.setPen(kMetal);
    painter.setFont(brandFont(7, QFont::Normal));
    painter.drawText(QRectF(10, 32, 44, 12), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("USB 2.0"));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x3c, 0xd0, 0x5a));
    painter.drawEllipse(QPointF(54, 42), 2.2, 2.2);
    return image;
}

QImage receiver(const QString& modelName) {
    // Opaque, as it is saved as BMP, and 160 x 100 pixels at any scale.
    QImage image(160, 100, QImage::Format_RGB32);
    QPainter painter(&image);
    beginSmooth(painter);

    QLinearGradient backdrop(QPointF(0, 0), QPointF(0, 100));
    backdrop.setColorAt(0, Qt::white);
    backdrop.setColorAt(1, QColor(0xe4, 0xe8, 0xee));
    // Covers the whole image, whose pixels are undefined until now.
    painter.fillRect(image.rect(), backdrop);

    const ReceiverStyle style = styleFor(modelName);
    QColor top;
    QColor bottom;
    QColor text;
    // Each style must set all three colours; a new one without its own case would leave them
    // invalid.
    switch (style) {
    case ReceiverStyle::Black:
        top = QColor(0x3a, 0x3f, 0x47);
        bottom = QColor(0x14, 0x16, 0x1a);
        text = kMetal;
        break;
    case ReceiverStyle::Silver:
        top = QColor(0xe8, 0xeb, 0xef);
        bottom = QColor(0x98, 0xa0, 0xaa);
        text = kBlue;
        break;
    case ReceiverStyle::Recorder:
        top = QColor(0x2b, 0x3a, 0x52);
        bottom = QColor(0x10, 0x17, 0x24);
        text = QColor(0x9f, 0xc4, 0xf0);
        break;
    }

    // Shadow on the shelf, feet, then the box.
    painter.setPen(Qt::NoPen);
    // The low alpha lets the backdrop show through the shadow.
    painter.setBrush(QColor(0, 0, 0, 40));
    painter.drawEllipse(QRectF(14, 66, 132, 10));
    painter.setBrush(QColor(0x20, 0x20, 0x20));
    // The feet start at 64, while the box drawn later reaches to 66 and hides their upper edge.
    painter.drawRect(QRectF(22, 64, 10, 5));
    painter.drawRect(QRectF(128, 64, 10, 5));

    const QRectF box(10, 24, 140, 42);
    QLinearGradient body(box.topLeft(), box.bottomLeft());
    body.setColorAt(0, top);
    body.setColorAt(1, bottom);
    painter.setPen(QPen(bottom.darker(150), 1));
    painter.setBrush(body);
    painter.drawRoundedRect(box, 4, 4);
    painter.setPen(QPen(top.lighter(120), 1));
    // A light edge just below the top. It stops 4 short of each side, where the corners of radius
    // 4 begin.
    painter.drawLine(QPointF(box.left() + 4, box.top() + 1.5),
                     QPointF(box.right() - 4, box.top() + 1.5));

    // Display with the time.
    const QRectF display(66, 36, 44, 16);
    painter.setPen(QPen(QColor(0x05, 0x05, 0x05), 1));
    painter.setBrush(QColor(0x0b, 0x12, 0x1c));
    painter.drawRoundedRect(display, 2, 2);
    painter.setPen(QColor(0x4c, 0xd6, 0xff));
    painter.setFont(brandFont(11, QFont::Bold));
    painter.drawText(display, Qt::AlignCenter, QStringLiteral("20:15"));

    // Brand, power light and keys.
    painter.setPen(text);
    // Fitted to 44, a little less than the 46 wide text box, which ends at 63, before the display
    // at 66.
    painter.setFont(fittingFont(QStringLiteral("ORVANTA"), 44, 8, QFont::Bold));
    painter.drawText(QRectF(17, 36, 46, 10), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("ORVANTA"));
    painter.setPen(Qt::NoPen);
    painter.setBrush(kOrange);
    painter.drawEllipse(QPointF(21, 54), 2, 2);
    // The silver body is light, so its keys take the darker grey to stand out.
    painter.setBrush(style == ReceiverStyle::Silver ? kMetalDark : QColor(0x5a, 0x61, 0x6c));
    for (int key = 0; key < 3; ++key) {
        // The centres lie at 118, 127 and 136, so the last key ends at 139, inside the box that
        // reaches to 150.
        painter.drawEllipse(QPointF(118 + key * 9, 44), 3, 3);
    }
    if (style == ReceiverStyle::Recorder) {
        painter.setBrush(QColor(0xe0, 0x30, 0x30));
        // The recorder's second light sits 9 to the right of the power light, at the same height.
        painter.drawEllipse(QPointF(30, 54), 2, 2);
    }
    if (style != ReceiverStyle::Black) {
        // A card slot for the HD and recorder boxes.
        painter.setBrush(QColor(0, 0, 0, 140));
        // The slot spans 36 to 56, between the lights, which end at 32, and the display.
        painter.drawRect(QRectF(36, 51, 20, 2));
    }

    // Model name under the box.
    painter.setPen(kBlue);
    // Long names get a smaller font, from 13 pixels down, to stay within the 150 units of the text
    // box.
    painter.setFont(fittingFont(modelName, 150, 13, QFont::Bold));
    painter.drawText(QRectF(5, 78, 150, 18), Qt::AlignCenter, modelName);
    painter.setPen(kMetalDark);
    painter.setFont(brandFont(9, QFont::Normal));
    painter.drawText(QRectF(5, 4, 150, 14), Qt::AlignCenter, QStringLiteral("Orvanta"));
    return image;
}

QImage statusStick(bool present) {
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(kWindowGrey);
    QPainter painter(&image);
    beginSmooth(painter);
    // Lying stick, connector to the left.
    painter.setPen(QPen(kMetalDark, 1));
    painter.setBrush(kMetal);
    // The half coordinates centre the 1 wide pen on whole pixels: an edge at 1.5 fills the pixel
    // from 1 to 2 and stays sharp at this small size.
    painter.drawRect(QRectF(1.5, 5.5, 4, 5));
    painter.setBrush(present ? kBlueLight : QColor(0xa8, 0xac, 0xb2));
    painter.setPen(QPen(present ? kBlue : kMetalDark, 1));
    // Shares the edge at x = 5.5 with the connector and draws over it.
    painter.drawRoundedRect(QRectF(5.5, 3.5, 9, 9), 1.5, 1.5);
    if (!present) {
        // The missing stick is grey as well as crossed out; the cross comes last so that it lies
        // on top.
        painter.setPen(QPen(QColor(0xd0, 0x20, 0x20), 2.2, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(3, 3), QPointF(13, 13));
        painter.drawLine(QPointF(13, 3), QPointF(3, 13));
    }
    return image;
}

QImage stickIcon(int size) {
    QImage image = transparentImage(size, size);
    QPainter painter(&image);
    beginSmooth(painter);
    painter.scale(size / 32.0, size / 32.0);
    // A stick of 16 x 30 moved by (8, 1) sits in the middle of the 32 x 32 box.
    painter.translate(8, 1);
    drawUprightStick(painter, 16, 30, kBlue, kBlue.darker(140));
    painter.setPen(QPen(kOrange, 2.4));
    painter.setBrush(Qt::NoBrush);
    // Still in the coordinates of the stick: its housing spans 0 to 16 across and 9 to 30 down, so
    // (8, 19.5) is the middle of the housing.
    painter.drawEllipse(QPointF(8, 19.5), 4.2, 4.2);
    return image;
}

} // namespace artwork
