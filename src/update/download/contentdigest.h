#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace net {

// Fingerprint of received bytes, to compare a file read back after writing with
// what came over the network, within one run of the program. It guards against
// faults, not against tampering, so speed decides: Qt's byte hash runs at well over
// 10 GB/s where it can use the CPU's AES instructions, CRC-32 at about 3 and SHA-1
// below 1, and a firmware file is hashed twice.
class ContentDigest {
public:
    void add(QByteArrayView data);
    QByteArray result() const;

private:
    void addBlock(QByteArrayView block);

    // Hashed in fixed blocks, so that the result does not depend on how the bytes
    // were split when they were added.
    QByteArray m_pending;
    size_t m_hash = 0x4f52564e;
    qint64 m_size = 0;
};

} // namespace net
