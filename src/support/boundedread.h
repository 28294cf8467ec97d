#pragma once

#include "support/replacement.h"

#include <QByteArray>

#include <algorithm>

namespace osfile {

// Reads a file whose size was `expectedSize` when it was opened, through
// readSome(data, capacity) -> bytes read, 0 at its end, < 0 on failure. The
// file may grow while it is read: never more than `limit` bytes are taken.
template <typename ReadSome>
ReadResult readBounded(qint64 expectedSize, qint64 limit, QByteArray& content, ReadSome readSome) {
    QByteArray buffer(qsizetype(std::min(expectedSize, limit) + 1), Qt::Uninitialized);
    qsizetype got = 0;
    for (;;) {
        if (got == buffer.size()) {
            if (got > limit) {
                return ReadResult::TooLarge;
            }
            buffer.resize(std::min<qsizetype>(qsizetype(limit) + 1, got * 2 + 4096));
        }
        const qint64 n = readSome(buffer.data() + got, qint64(buffer.size() - got));
        if (n < 0) {
            return ReadResult::Failed;
        }
        if (n == 0) {
            break;
        }
        got += qsizetype(n);
    }
    if (got > limit) {
        return ReadResult::TooLarge;
    }
    buffer.truncate(got);
    content = buffer;
    return ReadResult::Ok;
}

} // namespace osfile
