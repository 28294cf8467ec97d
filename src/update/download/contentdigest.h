#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QCryptographicHash>

namespace net {

// Fingerprint of received bytes, to compare a file read back from the medium
// with what came over the network.
class ContentDigest {
public:
    ContentDigest();

    void add(QByteArrayView data);
    QByteArray result() const;

private:
    QCryptographicHash m_hash;
};

} // namespace net
