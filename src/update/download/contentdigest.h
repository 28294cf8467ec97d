#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

#include <memory>
#include <vector>

namespace net {

struct ContentDigestState;

// Fingerprint of received bytes, to compare a file read back after writing with
// what came over the network, within one run of the program. It guards against
// faults, not against tampering, so speed decides: XXH3 runs at memory speed, well
// ahead of CRC-32 or SHA-1. The bytes are hashed in pieces of fixed size counted
// from the start, so that a file read back a piece at a time is checked piece by
// piece against the same hashes, and each byte is hashed once on each side. The
// result does not depend on how the bytes were split when they were added.
class ContentDigest {
public:
    static constexpr qint64 kPieceSize = 4 * 1024 * 1024;

    ContentDigest();
    ~ContentDigest();
    ContentDigest(const ContentDigest& other);
    ContentDigest& operator=(const ContentDigest& other);

    // The hash of a few bytes alone, as a piece's hash is made.
    static quint64 hashOf(QByteArrayView data);

    void add(QByteArrayView data);
    QByteArray result() const;
    qint64 size() const { return m_size; }

    // The hashes of the pieces completed so far, in order.
    const std::vector<quint64>& pieceHashes() const { return m_pieces; }
    // The hash of the bytes after the last complete piece (none: the hash of nothing).
    quint64 openPieceHash() const;

private:
    std::unique_ptr<ContentDigestState> m_state;
    std::vector<quint64> m_pieces;
    qint64 m_size = 0;
};

} // namespace net
