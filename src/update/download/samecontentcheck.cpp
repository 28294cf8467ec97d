/*
 * Compares incoming data with the file at the target, chunk by chunk, and can copy that file's
 * first bytes into a PartFile. The constructor opens the file, and feed() moves m_offset past each
 * chunk that matches completely. The first mismatch or failed read clears m_same, and later feed()
 * calls then return at once.
 */
#include "samecontentcheck.h"

#include "update/download/partfile.h"

#include <cstring>
#include <mutex>

namespace net {

namespace {

constexpr qint64 kCopyChunk = 1024 * 1024;

std::mutex g_hookMutex;
SameContentCheck::ReadHook g_readHook;

void callReadHook(qint64 offset, qint64 length) {
    // Called on a copy, outside the lock, so a hook may itself replace the hook without deadlock.
    SameContentCheck::ReadHook hook;
    {
        const std::lock_guard lock(g_hookMutex);
        hook = g_readHook;
    }
    if (hook) {
        hook(offset, length);
    }
}

} // namespace

void SameContentCheck::setReadHookForTesting(ReadHook hook) {
    const std::lock_guard lock(g_hookMutex);
    g_readHook = std::move(hook);
}

SameContentCheck::SameContentCheck(const osfile::Place& target) {
    const std::shared_ptr<const osfile::Folder> folder = target.folder();
    if (folder && m_file.openRegularForReading(*folder, target.name()) == 0) {
        m_size = m_file.size();
        m_same = m_size >= 0;
    }
}

void SameContentCheck::feed(QByteArrayView data) {
    if (!m_same) {
        return;
    }
    // With 100 bytes left, a chunk of 101 ends the match unread. Data that stops early is not
    // noticed here.
    if (m_offset + data.size() > m_size) {
        m_same = false;
        return;
    }
    callReadHook(m_offset, data.size());
    m_buffer.resize(std::size_t(data.size()));
    qint64 got = 0;
    while (got < data.size()) {
        int error = 0;
        const qint64 n = m_file.read(m_buffer.data() + got, data.size() - got, &error);
        // Short reads are continued; an end of file inside the chunk counts as a difference.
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

// On false, out may already hold some of the bytes; only a failed write has made it discard
// itself.
bool SameContentCheck::copyPrefix(qint64 length, PartFile& out,
                                  const std::function<bool()>& stillWanted) {
    if (length == 0) {
        return true;
    }
    if (!m_file.isOpen()) {
        return false;
    }
    m_buffer.resize(std::size_t(kCopyChunk));
    for (qint64 offset = 0; offset < length;) {
        if (stillWanted && !stillWanted()) {
            return false;
        }
        const qint64 wanted = std::min(length - offset, kCopyChunk);
        callReadHook(offset, wanted);
        int error = 0;
        const qint64 n = m_file.readAt(m_buffer.data(), wanted, offset, &error);
        if (n <= 0 || !out.write(QByteArrayView(m_buffer.data(), n))) {
            return false;
        }
        // Advances by what was read, so a short read leaves no gap.
        offset += n;
    }
    return true;
}

} // namespace net
