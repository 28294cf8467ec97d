#include "piecepool.h"

#include <algorithm>
#include <atomic>

namespace net {

namespace {

// More than a writer's queue of pieces: beyond this the oldest is left to its holder.
constexpr std::size_t kMaxHanded = 64;

} // namespace

// Mostly the oldest is free again, but a sink may keep any piece longer.
QByteArray PiecePool::take() {
    const auto free = std::find_if(m_handed.begin(), m_handed.end(),
                                   [](const QByteArray& piece) { return piece.isDetached(); });
    if (free != m_handed.end()) {
        // The holder on another thread dropped its share with an ordered decrement;
        // its last reads of the bytes come before the writes of the next piece.
        std::atomic_thread_fence(std::memory_order_acquire);
        QByteArray piece = std::move(*free);
        m_handed.erase(free);
        piece.resize(0); // keeps the allocation
        return piece;
    }
    QByteArray piece;
    piece.reserve(m_pieceBytes);
    return piece;
}

void PiecePool::handedOn(const QByteArray& piece) {
    if (piece.capacity() < m_pieceBytes) {
        return;
    }
    m_handed.push_back(piece);
    if (m_handed.size() > kMaxHanded) {
        m_handed.pop_front();
    }
}

} // namespace net
