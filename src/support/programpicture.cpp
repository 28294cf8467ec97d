#include "support/programpicture.h"

#include "support/replacement.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

namespace {

// Far above the few kilobytes of the delivered pictures.
constexpr qint64 kMaxPictureBytes = 16 * 1024 * 1024;

QByteArray builtInFormat(const QByteArray& content) {
    if (content.startsWith("\x89PNG\r\n\x1a\n")) {
        return QByteArrayLiteral("png");
    }
    if (content.startsWith("BM")) {
        return QByteArrayLiteral("bmp");
    }
    return {};
}

QImage imageFromData(const QByteArray& content) {
    const QByteArray format = builtInFormat(content);
    if (!format.isEmpty()) {
        QBuffer buffer;
        buffer.setData(content);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, format);
        reader.setAutoDetectImageFormat(false);
        QImage image = reader.read();
        if (!image.isNull()) {
            return image;
        }
        // It only starts like one.
    }
    QImage image;
    image.loadFromData(content);
    return image;
}

} // namespace

QPixmap pictureFromData(const QByteArray& content) {
    return QPixmap::fromImage(imageFromData(content));
}

QPixmap readProgramPicture(const QString& path) {
    QByteArray content;
    if (osfile::readRegular(path, kMaxPictureBytes, content) == osfile::ReadResult::Ok) {
        return pictureFromData(content);
    }
    return {};
}
