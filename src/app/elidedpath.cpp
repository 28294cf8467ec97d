#include "elidedpath.h"

#include <QFontMetrics>

namespace {

bool isSeparator(QChar c) {
    return c == u'/' || c == u'\\';
}

} // namespace

QString elidedPath(const QFontMetrics& metrics, const QString& path, int width) {
    if (metrics.horizontalAdvance(path) <= width) {
        return path;
    }
    qsizetype nameEnd = path.size();
    while (nameEnd > 0 && isSeparator(path[nameEnd - 1])) {
        --nameEnd;
    }
    qsizetype nameStart = nameEnd;
    while (nameStart > 0 && !isSeparator(path[nameStart - 1])) {
        --nameStart;
    }
    const QString name = path.mid(nameStart);
    const int roomBefore = width - metrics.horizontalAdvance(name);
    if (nameStart > 0 && nameStart < nameEnd &&
        roomBefore >= metrics.horizontalAdvance(QChar(0x2026))) {
        const QString shown =
            metrics.elidedText(path.left(nameStart), Qt::ElideMiddle, roomBefore) + name;
        // Kerning across the join may add a pixel.
        if (metrics.horizontalAdvance(shown) <= width) {
            return shown;
        }
    }
    return metrics.elidedText(path, Qt::ElideMiddle, width);
}
