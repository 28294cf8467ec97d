/*
 * Breaks a plain text into lines with QTextLayout and paints them itself, so that measuring and
 * drawing share the same breaks. linesFor() is the common base: the height, the test for a cut
 * text and the painting ask it with the width left inside the margins. The lines are not stored,
 * so a changed text, font or width counts from the next call on.
 */
#include "wrappinglabel.h"

#include "app/textroom.h"

#include <QHelpEvent>
#include <QPainter>
#include <QTextLayout>
#include <QToolTip>

#include <algorithm>

namespace {

constexpr QChar kLineSeparator(0x2028);

// QTextLayout breaks at U+2028, not at a newline character. CR LF is replaced first, so that it
// gives one break and not two.
QString layoutText(const QString& text) {
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QString(kLineSeparator));
    out.replace(QLatin1Char('\n'), kLineSeparator).replace(QLatin1Char('\r'), kLineSeparator);
    return out;
}

} // namespace

WrappingLabel::WrappingLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void WrappingLabel::setMaximumLines(int lines) {
    m_maxLines = std::max(0, lines);
    updateGeometry();
    update();
}

// An empty text gives an empty list. With a limit of 2, a text of five lines returns three
// entries, which is how callers see that it was cut.
QList<WrappingLabel::Line> WrappingLabel::linesFor(int width, int limit) const {
    QList<Line> lines;
    const QString shown = layoutText(text());
    if (shown.isEmpty()) {
        return lines;
    }
    QTextLayout layout(shown, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // A narrow label can leave a content width of zero or less, hence the lower bound.
        line.setLineWidth(std::max(1, width));
        lines.append({line.textStart(), line.textLength()});
        // One line past the limit tells that the text was cut.
        if (limit > 0 && lines.size() > limit) {
            break;
        }
    }
    layout.endLayout();
    return lines;
}

int WrappingLabel::lineCountFor(int width) const {
    return int(linesFor(width, 0).size());
}

// margin() counts on both sides: a width of 100 with side margins of 2 and a margin() of 3 leaves
// 90.
int WrappingLabel::contentWidth(int width) const {
    const QMargins margins = contentsMargins();
    return width - margins.left() - margins.right() - 2 * margin();
}

// Expects a content width. At least 1, so that an empty label keeps the height of one line.
int WrappingLabel::shownLines(int width) const {
    const int lines = int(linesFor(width, m_maxLines).size());
    return std::max(1, m_maxLines > 0 ? std::min(lines, m_maxLines) : lines);
}

bool WrappingLabel::isCut() const {
    return m_maxLines > 0 && linesFor(contentWidth(width()), m_maxLines).size() > m_maxLines;
}

int WrappingLabel::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    return shownLines(contentWidth(width)) * textRoom(font()).lineHeight + margins.top() +
           margins.bottom() + 2 * margin();
}

QSize WrappingLabel::sizeHint() const {
    const QFontMetrics metrics = fontMetrics();
    const QMargins margins = contentsMargins();
    // Measuring only the first 200 characters bounds the work for a long text; the width is capped
    // at 40 average characters anyway and the rest wraps.
    const int natural = metrics.horizontalAdvance(layoutText(text()).left(200));
    const int width = std::min(natural, 40 * metrics.averageCharWidth()) + margins.left() +
                      margins.right() + 2 * margin();
    return {width, std::max(heightForWidth(width), minimumHeight())};
}

QSize WrappingLabel::minimumSizeHint() const {
    const QMargins margins = contentsMargins();
    return {4 * fontMetrics().averageCharWidth() + margins.left() + margins.right(),
            textRoom(font()).lineHeight + margins.top() + margins.bottom() + 2 * margin()};
}

void WrappingLabel::paintEvent(QPaintEvent* event) {
    Q_UNUSED(event);
    QPainter painter(this);
    drawFrame(&painter);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const QList<Line> lines = linesFor(area.width(), m_maxLines);
    const bool cut = m_maxLines > 0 && lines.size() > m_maxLines;
    const int count = cut ? m_maxLines : int(lines.size());
    const TextRoom room = textRoom(font());
    const int block = count * room.lineHeight;
    int top = area.top();
    if (alignment() & Qt::AlignBottom) {
        // bottom() is the last row inside the area, hence the + 1: with rows 0 to 49, a block of
        // 30 starts at 20.
        top = area.bottom() + 1 - block;
    } else if (!(alignment() & Qt::AlignTop)) {
        // Neither top nor bottom means centred; a block taller than the area then starts above it.
        top = area.top() + (area.height() - block) / 2;
    }
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Normal : QPalette::Disabled, foregroundRole()));
    const QString shown = layoutText(text());
    for (int i = 0; i < count; ++i) {
        const Line& line = lines[i];
        QString piece = shown.mid(line.start, line.length);
        if (cut && i == count - 1) {
            // The rest of the text, cut to the line with "…".
            piece = shown.mid(line.start, line.length + 1).replace(kLineSeparator, u' ');
            // The "…" is appended first so that it shows even when the piece fits the width, where
            // elidedText() changes nothing.
            piece = fontMetrics().elidedText(piece + QChar(0x2026), Qt::ElideRight, area.width());
        }
        piece.remove(kLineSeparator);
        // drawText() takes the baseline at this point, not the top of the line.
        painter.drawText(QPoint(area.left(), top + i * room.lineHeight + room.baseline), piece);
    }
}

bool WrappingLabel::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip && isCut()) {
        const auto* help = static_cast<QHelpEvent*>(event);
        QToolTip::showText(help->globalPos(), wholeTextToolTip(text()), this);
        return true;
    }
    return QLabel::event(event);
}
