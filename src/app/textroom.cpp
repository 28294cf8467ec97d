#include "textroom.h"

#include <QHash>
#include <QLabel>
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

TextRoom textRoom(const QFont& font) {
    // The window's thread only. A font's metrics follow the screen's resolution,
    // which is part of the key.
    static QHash<QString, TextRoom> known;
    const QFontMetrics metrics(font);
    const QString key = font.key() + QLatin1Char('/') + QString::number(metrics.lineSpacing()) +
                        QLatin1Char('/') + QString::number(metrics.ascent());
    if (known.contains(key)) {
        return known.value(key);
    }
    if (known.size() >= 64) {
        known.clear();
    }
    const TextRoom room = textRoom(metrics);
    known.insert(key, room);
    return room;
}

void makeRoomForAccents(QLabel& label) {
    const QFontMetrics metrics = label.fontMetrics();
    const TextRoom room = textRoom(label.font());
    const int above = room.baseline - metrics.ascent();
    const int below = room.lineHeight - room.baseline - metrics.descent() -
                      std::max(0, metrics.lineSpacing() - metrics.height());
    const QMargins margins = label.contentsMargins();
    // Qt centres the text, so the room goes on both sides.
    const int pad = std::max(0, std::max(above, below));
    label.setContentsMargins(margins.left(), pad, margins.right(), pad);
}

QString wholeTextToolTip(const QString& text) {
    constexpr int limit = 2000;
    return text.size() <= limit ? text : text.left(limit) + QChar(0x2026);
}
