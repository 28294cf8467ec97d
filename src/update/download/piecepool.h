#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <deque>

namespace net {

// The buffers of the pieces a transfer hands to its sink, used again once the sink
// has let go of them: a fresh quarter megabyte costs a page fault per 4 KiB, on
// the thread that fills it and again on the one that frees it. A sink may keep a
// piece as long as it likes; the pool then makes a new one.
class PiecePool {
public:
    explicit PiecePool(qint64 pieceBytes) : m_pieceBytes(pieceBytes) {}

    // An empty buffer with room for one piece.
    QByteArray take();
    // Remembers a piece just handed on, to use again once only the pool holds it.
    void handedOn(const QByteArray& piece);
    void clear() { m_handed.clear(); }

private:
    qint64 m_pieceBytes;
    // Oldest first: sinks let go of pieces in the order they got them.
    std::deque<QByteArray> m_handed;
};

} // namespace net
