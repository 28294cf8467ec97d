/*
 * Reads, fingerprints and replaces whole files by path with POSIX calls. Reading and
 * fingerprinting accept only regular files and do not follow a link at the final name. Replacing
 * fills a temporary neighbour and renames it over the target, so a reader finds the old content or
 * the new, not a mix.
 */
#include "support/safefile.h"
#include "support/boundedread.h"
#include "support/linux/uniquefd.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace safefile {
namespace {

// ::write may take fewer bytes than asked, so the loop goes on from done until all are out. Empty
// content succeeds without a call.
bool writeAll(int fd, const QByteArray& content) {
    qsizetype done = 0;
    while (done < content.size()) {
        const ssize_t n =
            ::write(fd, content.constData() + done, std::size_t(content.size() - done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += n;
    }
    return true;
}

} // namespace

ReadResult readRegular(const QString& path, qint64 limit, QByteArray& content) {
    content.clear();
    const QByteArray name = QFile::encodeName(path);
    // O_NONBLOCK keeps the open from hanging on a FIFO without a writer, and O_NOFOLLOW turns a
    // link at the last component into ELOOP. The type is checked on the open descriptor, so the
    // file checked is the file read.
    const UniqueFd fd(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) {
        switch (errno) {
        case ENOENT:
        case ENOTDIR:
            return ReadResult::Missing;
        case ELOOP:
            return ReadResult::NotRegular;
        default:
            return ReadResult::Failed;
        }
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        return ReadResult::Failed;
    }
    if (!S_ISREG(st.st_mode)) {
        return ReadResult::NotRegular;
    }
    if (st.st_size > limit) {
        return ReadResult::TooLarge;
    }
    return readBounded(qint64(st.st_size), limit, content, [&fd](char* data, qint64 capacity) {
        for (;;) {
            const ssize_t n = ::read(fd.get(), data, std::size_t(capacity));
            if (n >= 0 || errno != EINTR) {
                return qint64(n);
            }
        }
    });
}

QByteArray stamp(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return {};
    }
    // Seven 64-bit values, 56 bytes. The inode changes when replace() swaps the file, and the
    // change time moves even if the modification time is set back.
    const qint64 fields[] = {qint64(st.st_dev),          qint64(st.st_ino),
                             qint64(st.st_size),         qint64(st.st_mtim.tv_sec),
                             qint64(st.st_mtim.tv_nsec), qint64(st.st_ctim.tv_sec),
                             qint64(st.st_ctim.tv_nsec)};
    return QByteArray(reinterpret_cast<const char*>(fields), qsizetype(sizeof fields));
}

bool replace(const QString& path, const QByteArray& content) {
    const QFileInfo target(path);
    const QByteArray finalName = QFile::encodeName(target.absoluteFilePath());
    QByteArray tempName;
    int raw = -1;
    for (int attempt = 0; attempt < 16 && raw < 0; ++attempt) {
        tempName = QFile::encodeName(
            target.absolutePath() + QStringLiteral("/.") + target.fileName() + u'.' +
            QString::number(QRandomGenerator::global()->generate(), 36) + QStringLiteral(".tmp"));
        raw = ::open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                     0644);
        // Only a name clash earns another random name.
        if (raw < 0 && errno != EEXIST) {
            return false;
        }
    }
    UniqueFd fd(raw);
    if (fd.get() < 0) {
        return false;
    }
    const bool written = writeAll(fd.get(), content) && ::fsync(fd.get()) == 0;
    // close() stands first so that it runs even after a failed write; the rename needs writing,
    // syncing and closing to have succeeded.
    if (!fd.close() || !written || ::rename(tempName.constData(), finalName.constData()) != 0) {
        ::unlink(tempName.constData());
        return false;
    }
    return true;
}

} // namespace safefile
