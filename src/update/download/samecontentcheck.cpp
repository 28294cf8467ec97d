#include "samecontentcheck.h"

#include "update/download/partfile.h"

#include <cstring>

namespace net {

namespace {

constexpr qint64 kCopyChunk = 1024 * 1024;

} // namespace

SameContentCheck::SameContentCheck(const QString& path) {
    if (m_file.openRegularForReading(path) == 0) {
        m_size = m_file.size();
        m_same = m_size >= 0;
    }
}

void SameContentCheck::feed(QByteArrayView data) {
    if (!m_same) {
        return;
    }
    if (m_offset + data.size() > m_size) {
        m_same = false;
        return;
    }
    m_buffer.resize(std::size_t(data.size()));
    qint64 got = 0;
    while (got < data.size()) {
        int error = 0;
        const qint64 n = m_file.read(m_buffer.data() + got, data.size() - got, &error);
        if (n <= 0) {
            m_same = false;
            return;
        }
        got += n;
    }
    if (std::memcmp(m_buffer.data(), data.data(), std::size_t(data.size())) != 0) {
        m_same = false;
        return;
    }
    m_offset += data.size();
}

bool SameContentCheck::copyPrefix(qint64 length, PartFile& out) {
    if (length == 0) {
        return true;
    }
    if (!m_file.isOpen()) {
        return false;
    }
    m_buffer.resize(std::size_t(kCopyChunk));
    for (qint64 offset = 0; offset < length;) {
        int error = 0;
        const qint64 n =
            m_file.readAt(m_buffer.data(), std::min(length - offset, kCopyChunk), offset, &error);
        if (n <= 0 || !out.write(QByteArrayView(m_buffer.data(), n))) {
            return false;
        }
        offset += n;
    }
    return true;
}

} // namespace net
