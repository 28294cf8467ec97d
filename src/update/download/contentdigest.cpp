#include "contentdigest.h"

namespace net {

ContentDigest::ContentDigest() : m_hash(QCryptographicHash::Sha1) {}

void ContentDigest::add(QByteArrayView data) { m_hash.addData(data); }

QByteArray ContentDigest::result() const { return m_hash.result(); }

} // namespace net
