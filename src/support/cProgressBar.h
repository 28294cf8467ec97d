#pragma once

#include <QPointF>
#include <QRectF>
#include <QRgb>
#include <QSizeF>
#include <QString>

#include <array>
#include <functional>
#include <vector>

class QLabel;

// Colour tables as the bar keeps them: entry 0 of each channel is the end
// colour, entry 1 the start colour.
struct BarColours {
    std::array<qint32, 2> red{};
    std::array<qint32, 2> green{};
    std::array<qint32, 2> blue{};
};

struct BarBox {
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
    QRgb colour = 0;

    QRectF rect() const { return QRectF(QPointF(x1, y1), QPointF(x2, y2)).normalized(); }
};

// Everything a display draws, in the box's own units.
struct BarPlan {
    bool drawn = false; // false when the value is 0 or less: the box stays empty
    double length = 0;  // L, the rounded bar length
    double height = 0;  // H, the rounded bar height
    std::vector<BarBox> boxes;
    std::size_t firstPassBoxes = 0;
    bool hasText = false;
    QString text;
    QPointF textPosition; // top left corner of the text
};

using BarTextMeasure = std::function<QSizeF(const QString&)>;

// The bar for a box of the given inner size. Pure: the colour change that
// follows the first pass is applied only to the plan's second pass.
BarPlan planBar(const BarColours& colours, float width, float height, qint32 value, qint32 lower,
                qint32 upper, bool textFlag, const BarTextMeasure& measure);

// The colour of c(t) for the given tables, each channel rounded and limited
// to 0..255.
QRgb barColourAt(const BarColours& colours, double t);

// Black text over light pixels, white over dark ones.
QRgb barTextColourOver(QRgb pixel);

// A horizontal gradient bar drawn into a retained picture on a label.
class cProgressBar {
public:
    void EndFarbe(qint16 R0, qint16 G0, qint16 B0);
    void StartFarbe(qint16 R1, qint16 G1, qint16 B1);

    void ShowProgress(QLabel& target, qint32 value, qint32 lower, qint32 upper, bool textFlag);

    // The plan for the current colours; leaves the colours as a display does.
    BarPlan Plan(float width, float height, qint32 value, qint32 lower, qint32 upper, bool textFlag,
                 const BarTextMeasure& measure);

    const BarColours& colours() const { return m_colours; }

    // An empty picture in the label's background colour.
    static void Clear(QLabel& target);

private:
    BarColours m_colours;
};
