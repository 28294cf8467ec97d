#pragma once

#include "support/osfile.h"

#include <QByteArrayView>
#include <QString>

#include <functional>
#include <vector>

namespace net {

class PartFile;

// Compares bytes as they arrive with a file that is already there, so that an
// identical file is recognised without writing or reading it a second time. Only a
// regular file can match: a link, FIFO, device or folder at the name is never opened
// for more than a look and never waited for.
class SameContentCheck {
public:
    // A missing, unreadable or irregular file never matches.
    explicit SameContentCheck(const osfile::Place& target);

    // Compares the next piece; once a piece differs the answer stays "different".
    void feed(QByteArrayView data);
    bool sameSoFar() const { return m_same; }
    // The bytes fed so far are the whole file.
    bool matchesWhole() const { return m_same && m_offset == m_size; }
    // How many bytes were found equal before the first difference.
    qint64 comparedLength() const { return m_offset; }

    // Copies the first bytes of the file, already found equal, into the part file.
    // stillWanted, when given, is asked between pieces; a no stops the copy as failed.
    bool copyPrefix(qint64 length, PartFile& out, const std::function<bool()>& stillWanted = {});

    // Tests only: called before every read of the file, to stand in for a slow stick.
    using ReadHook = std::function<void(qint64 offset, qint64 length)>;
    static void setReadHookForTesting(ReadHook hook);

private:
    osfile::File m_file;
    qint64 m_size = 0;
    qint64 m_offset = 0;
    bool m_same = false;
    std::vector<char> m_buffer;
};

} // namespace net
