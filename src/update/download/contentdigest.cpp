/*
 * Chains Qt's byte hash over blocks of 64 KiB, each hash seeding the next, and holds back an
 * incomplete tail until more data or result() takes it.
 */
#include "contentdigest.h"

#include <QHash>

namespace net {

namespace {

constexpr qsizetype kBlock = 64 * 1024;

} // namespace

void ContentDigest::add(QByteArrayView data) {
    m_size += data.size();
    if (!m_pending.isEmpty()) {
        // With 60 KiB held back and 10 KiB added, 4 KiB complete the block and the other 6 KiB
        // become the new tail.
        const qsizetype take = std::min(kBlock - m_pending.size(), data.size());
        m_pending.append(data.first(take));
        data = data.sliced(take);
        if (m_pending.size() < kBlock) {
            return;
        }
        addBlock(m_pending);
        m_pending.clear();
    }
    while (data.size() >= kBlock) {
        addBlock(data.first(kBlock));
        data = data.sliced(kBlock);
    }
    m_pending.append(data);
}

QByteArray ContentDigest::result() const {
    const size_t hash = m_pending.isEmpty() ? m_hash : qHash(QByteArrayView(m_pending), m_hash);
    return QByteArray::number(qulonglong(hash), 16) + '/' + QByteArray::number(m_size);
}

void ContentDigest::addBlock(QByteArrayView block) {
    m_hash = qHash(block, m_hash);
}

} // namespace net
