#include "elidedlabel.h"

#include "app/elidedpath.h"
#include "app/textroom.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

#include <algorithm>

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    // Ignored lets the layout make the label narrower than its text, which is what eliding needs.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void ElidedLabel::setElideMode(Qt::TextElideMode mode) {
    m_mode = mode;
    update();
}

void ElidedLabel::setShowsPath(bool path) {
    m_path = path;
    update();
}

namespace {

// One line: a line break in the text would otherwise show as a box.
QString oneLine(QString text) {
    return text.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QString());
}

// Characters enough to be wider than `pixels` in any ordinary font. A status text
// grows by a dot per few kilobytes of a download; shaping all of it on each paint
// took time and memory that grew with the file.
qsizetype measuredPrefix(int pixels) {
    return std::max(64, pixels);
}

} // namespace

QString ElidedLabel::shownText() const {
    const QString& whole = text();
    const int width = std::max(0, textArea().width());
    const QFontMetrics metrics = fontMetrics();
    if (m_path) {
        return elidedPath(metrics, oneLine(whole), width);
    }
    if (m_mode == Qt::ElideRight && whole.size() > measuredPrefix(width)) {
        // Cut at the right, only the beginning can show; unless it fits whole (glyphs
        // without width), the beginning is cut as the whole text would be.
        const QString start = oneLine(whole.left(measuredPrefix(width)));
        const QString shown = metrics.elidedText(start, m_mode, width);
        if (shown != start) {
            return shown;
        }
    }
    return metrics.elidedText(oneLine(whole), m_mode, width);
}

QSize ElidedLabel::sizeHint() const {
    const QFontMetrics metrics = fontMetrics();
    const QMargins margins = contentsMargins();
    // Asks for the room of the whole text, up to a modest width; the
    // layout may give it less.
    const int most = 40 * metrics.averageCharWidth();
    const QString& whole = text();
    int wanted = metrics.horizontalAdvance(whole.left(measuredPrefix(most)));
    if (wanted < most && whole.size() > measuredPrefix(most)) {
        wanted = metrics.horizontalAdvance(whole);
    }
    wanted = std::min(wanted, most);
    return {wanted + margins.left() + margins.right() + 2 * margin(), minimumSizeHint().height()};
}

QSize ElidedLabel::minimumSizeHint() const {
    const QFontMetrics metrics = fontMetrics();
    const QMargins margins = contentsMargins();
    return {metrics.horizontalAdvance(QStringLiteral("W") + QChar(0x2026)) + margins.left() +
                margins.right(),
            textRoom(font()).lineHeight + margins.top() + margins.bottom() + 2 * margin()};
}

QRect ElidedLabel::textArea() const {
    return contentsRect().adjusted(margin(), margin(), -margin(), -margin());
}

void ElidedLabel::paintEvent(QPaintEvent* event) {
    Q_UNUSED(event);
    QPainter painter(this);
    drawFrame(&painter);
    const QRect area = textArea();
    const QString shown = shownText();
    const TextRoom room = textRoom(font());
    const int advance = fontMetrics().horizontalAdvance(shown);
    const Qt::Alignment horizontal =
        QStyle::visualAlignment(layoutDirection(), alignment()) & Qt::AlignHorizontal_Mask;
    int x = area.left();
    if (horizontal & Qt::AlignRight) {
        x = area.right() + 1 - advance;
    } else if (horizontal & Qt::AlignHCenter) {
        x = area.left() + (area.width() - advance) / 2;
    }
    int top = area.top() + (area.height() - room.lineHeight) / 2;
    if (alignment() & Qt::AlignTop) {
        top = area.top();
    } else if (alignment() & Qt::AlignBottom) {
        top = area.bottom() + 1 - room.lineHeight;
    }
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Normal : QPalette::Disabled, foregroundRole()));
    painter.drawText(QPoint(x, top + room.baseline), shown);
}

bool ElidedLabel::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip && isElided()) {
        const auto* help = static_cast<QHelpEvent*>(event);
        QToolTip::showText(help->globalPos(), wholeTextToolTip(text()), this);
        return true;
    }
    // A tooltip request for text that fits goes here too, so a tooltip set on the label itself
    // still works.
    return QLabel::event(event);
}
