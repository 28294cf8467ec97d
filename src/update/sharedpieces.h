#pragma once

#include <QByteArray>
#include <QString>

#include <deque>

class QFile;

// The last pieces read from the checked files, kept for the other sticks that
// write the same file at about the same place: each piece is then read from the
// PC once, not once per stick, and the sticks share its bytes. A stick that lags
// behind what is kept reads for itself; memory stays at a few pieces.
class SharedPieces {
public:
    explicit SharedPieces(int kept = 8) : m_kept(std::size_t(kept)) {}

    // length bytes of source from offset (fewer at its end); source is left
    // positioned after them.
    QByteArray read(QFile& source, qint64 offset, qint64 length);

private:
    struct Piece {
        QString path;
        qint64 offset = 0;
        qint64 length = 0;
        QByteArray bytes;
    };
    const std::size_t m_kept;
    std::deque<Piece> m_pieces;
};
