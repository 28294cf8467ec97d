#include "textroom.h"

#include <QLabel>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <utility>
#include <vector>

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

namespace {

// What decides a font's letters and their sizes, as values: comparing them
// costs less than writing out the font's description on every size hint, and
// unlike a kept QFont they hold nothing of Qt's font machinery past the end.
struct FontIdentity {
    QStringList families;
    QString styleName;
    qreal pointSize;
    int pixelSize;
    int weight;
    int style;
    int stretch;
    int styleHint;
    int styleStrategy;
    int hinting;
    int capitalization;
    bool fixedPitch;
    // A font's metrics follow the screen's resolution, so they tell the same
    // font on two screens apart.
    int lineSpacing;
    int ascent;

    bool operator==(const FontIdentity&) const = default;
};

FontIdentity identityOf(const QFont& font, const QFontMetrics& metrics) {
    return {font.families(),
            font.styleName(),
            font.pointSizeF(),
            font.pixelSize(),
            int(font.weight()),
            int(font.style()),
            font.stretch(),
            int(font.styleHint()),
            int(font.styleStrategy()),
            int(font.hintingPreference()),
            int(font.capitalization()),
            font.fixedPitch(),
            metrics.lineSpacing(),
            metrics.ascent()};
}

} // namespace

TextRoom textRoom(const QFont& font) {
    // The window's thread only.
    static std::vector<std::pair<FontIdentity, TextRoom>> known;
    const QFontMetrics metrics(font);
    const FontIdentity identity = identityOf(font, metrics);
    for (const auto& [seen, room] : known) {
        if (seen == identity) {
            return room;
        }
    }
    if (known.size() >= 64) {
        known.clear();
    }
    const TextRoom room = textRoom(metrics);
    known.emplace_back(identity, room);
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
