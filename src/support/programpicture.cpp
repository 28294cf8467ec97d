#include "support/programpicture.h"

#include "support/replacement.h"

namespace {

// Far above the few kilobytes of the delivered pictures.
constexpr qint64 kMaxPictureBytes = 16 * 1024 * 1024;

} // namespace

QPixmap readProgramPicture(const QString& path) {
    QByteArray content;
    QPixmap picture;
    if (osfile::readRegular(path, kMaxPictureBytes, content) == osfile::ReadResult::Ok) {
        picture.loadFromData(content);
    }
    return picture;
}
