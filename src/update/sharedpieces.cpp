#include "sharedpieces.h"

#include <QFile>

QByteArray SharedPieces::read(QFile& source, qint64 offset, qint64 length) {
    const QString path = source.fileName();
    for (const Piece& piece : m_pieces) {
        if (piece.offset == offset && piece.length == length && piece.path == path) {
            source.seek(offset + piece.bytes.size());
            return piece.bytes;
        }
    }
    if (source.pos() != offset && !source.seek(offset)) {
        return {};
    }
    QByteArray bytes = source.read(length);
    // A short or failed read is the reader's own to report; it is not handed on.
    if (bytes.size() == length) {
        m_pieces.push_back({path, offset, length, bytes});
        if (m_pieces.size() > m_kept) {
            m_pieces.pop_front();
        }
    }
    return bytes;
}
