#include "textroom.h"

#include <QString>

#include <algorithm>

TextRoom textRoom(const QFontMetrics& metrics) {
    // The tallest letters of the German and the other channel-list names
    // and the deepest descenders.
    static const QString tallest = QStringLiteral("ÅÄÖÜÉÈÊÇgjpqy|");
    const QRect ink = metrics.tightBoundingRect(tallest);
    const int above = std::max(metrics.ascent(), -ink.top());
    const int below = std::max(metrics.descent(), ink.bottom() + 1);
    const int leading = std::max(0, metrics.lineSpacing() - metrics.ascent() - metrics.descent());
    return {above + below + leading, above};
}
