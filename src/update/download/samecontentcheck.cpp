#include "samecontentcheck.h"

#include "update/download/wholefile.h"

#include <cstring>

namespace net {

namespace {

constexpr std::size_t kCopyChunk = 1024 * 1024;

} // namespace

SameContentCheck::SameContentCheck(const QString& path) : m_file(path) {
    if (FileExists(path) && m_file.open(QIODevice::ReadOnly)) {
        m_size = m_file.size();
        m_same = true;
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
    if (m_file.read(m_buffer.data(), data.size()) != data.size() ||
        std::memcmp(m_buffer.data(), data.data(), std::size_t(data.size())) != 0) {
        m_same = false;
        return;
    }
    m_offset += data.size();
}

bool SameContentCheck::copyPrefix(qint64 length, QIODevice& out) {
    if (length == 0) {
        return true;
    }
    if (!m_file.isOpen() || !m_file.seek(0)) {
        return false;
    }
    m_buffer.resize(kCopyChunk);
    for (qint64 left = length; left > 0;) {
        const qint64 want = std::min(left, qint64(kCopyChunk));
        if (m_file.read(m_buffer.data(), want) != want ||
            out.write(m_buffer.data(), want) != want) {
            return false;
        }
        left -= want;
    }
    return true;
}

} // namespace net
