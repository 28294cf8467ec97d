/*
 * Bytes run through one XXH3 state, which is read and reset each time a piece is full; the
 * finished hashes collect in a list. The result hashes that list plus the open piece's hash and
 * appends the total size. Reading a hash leaves the state unchanged, so adding may go on
 * afterwards.
 */
#include "contentdigest.h"

#ifdef ORVANTA_XXHASH_DISPATCH
// The library picks the widest vector unit of the running CPU (AVX2 runs twice as
// fast as the SSE2 every x86-64 has).
#define XXH_STATIC_LINKING_ONLY
#include <xxh_x86dispatch.h>
#else
// Header-only, so that the cross build needs no library of its own.
#define XXH_INLINE_ALL
#include <xxhash.h>
#endif

namespace net {

struct ContentDigestState {
    XXH3_state_t piece;
};

ContentDigest::ContentDigest() : m_state(std::make_unique<ContentDigestState>()) {
    XXH3_64bits_reset(&m_state->piece);
}

// Defined here because the state's type is complete only in this file.
ContentDigest::~ContentDigest() = default;

ContentDigest::ContentDigest(const ContentDigest& other)
    : m_state(std::make_unique<ContentDigestState>()), m_pieces(other.m_pieces),
      m_size(other.m_size) {
    XXH3_copyState(&m_state->piece, &other.m_state->piece);
}

ContentDigest& ContentDigest::operator=(const ContentDigest& other) {
    if (this != &other) {
        XXH3_copyState(&m_state->piece, &other.m_state->piece);
        m_pieces = other.m_pieces;
        m_size = other.m_size;
    }
    return *this;
}

quint64 ContentDigest::hashOf(QByteArrayView data) {
    return XXH3_64bits(data.data(), size_t(data.size()));
}

void ContentDigest::add(QByteArrayView data) {
    while (!data.isEmpty()) {
        // With 5 MiB added, 3 MiB are missing: 4 MiB more close this piece and put 1 MiB into the
        // next.
        const qint64 room = kPieceSize - m_size % kPieceSize;
        const QByteArrayView part = data.first(qsizetype(std::min<qint64>(room, data.size())));
        XXH3_64bits_update(&m_state->piece, part.data(), size_t(part.size()));
        m_size += part.size();
        data = data.sliced(part.size());
        if (part.size() == room) {
            m_pieces.push_back(XXH3_64bits_digest(&m_state->piece));
            XXH3_64bits_reset(&m_state->piece);
        }
    }
}

quint64 ContentDigest::openPieceHash() const {
    return XXH3_64bits_digest(&m_state->piece);
}

QByteArray ContentDigest::result() const {
    std::vector<quint64> all = m_pieces;
    // Counted even when empty, so exactly 4 MiB give two entries. The values are hashed as they
    // lie in memory, in the machine's byte order.
    all.push_back(openPieceHash());
    const quint64 hash = XXH3_64bits(all.data(), all.size() * sizeof(quint64));
    return QByteArray::number(qulonglong(hash), 16) + '/' + QByteArray::number(m_size);
}

} // namespace net
