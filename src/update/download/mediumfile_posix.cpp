/*
 * Does the file work through POSIX descriptors and hands failures back as errno values. Both open
 * methods first close what the object held, so one object owns at most one descriptor, which
 * close() or the destructor gives up. Written data counts as stored only after sync(), and
 * dropCachedPages() follows that when the file is to be read back from the device. The free
 * functions work on paths; syncDirectory() comes after replaceByRename() to make the new name
 * last.
 */
#include "mediumfile.h"

#include "support/systemerror.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace net {

namespace {

// The returned bytes live until the end of the calling expression, long enough for a constData()
// passed straight to a system call.
QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

} // namespace

MediumFile::~MediumFile() {
    close();
}

int MediumFile::createNew(const QString& path, int permissions) {
    close();
    m_fd = ::open(native(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  mode_t(permissions & 0777));
    if (m_fd < 0) {
        return errno;
    }
    // The umask is applied on creation; the caller asked for these bits exactly.
    // Not every file system keeps them (FAT does not): that is no failure.
    ::fchmod(m_fd, mode_t(permissions & 0777));
    return 0;
}

int MediumFile::openRegularForReading(const QString& path) {
    close();
    // O_NONBLOCK: a FIFO at the name must not wait for a writer.
    const int fd = ::open(native(path).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    struct stat info {};
    // Checked on the open descriptor, not the path, so the answer concerns the very file that
    // would be read. Until it passes, m_fd stays -1.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return EINVAL;
    }
    m_fd = fd;
    return 0;
}

int MediumFile::write(const char* data, qint64 length) {
    while (length > 0) {
        const ssize_t n = ::write(m_fd, data, std::size_t(length));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        // Reported as a full device; otherwise the loop would spin on a write that takes nothing.
        if (n == 0) {
            return ENOSPC;
        }
        // If 1000 of 4096 bytes were taken, the next turn offers the other 3096.
        data += n;
        length -= n;
    }
    return 0;
}

void MediumFile::startWriteback(qint64 offset, qint64 length) {
#ifdef SYNC_FILE_RANGE_WRITE
    ::sync_file_range(m_fd, offset, length, SYNC_FILE_RANGE_WRITE);
#else
    Q_UNUSED(offset);
    Q_UNUSED(length);
#endif
}

int MediumFile::sync() {
    return ::fsync(m_fd) == 0 ? 0 : errno;
}

void MediumFile::dropCachedPages() {
    // Only clean pages are dropped, so this comes after sync().
    ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_DONTNEED);
    ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

qint64 MediumFile::read(char* buffer, qint64 length, int* error) {
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, std::size_t(length));
        if (n >= 0) {
            return n;
        }
        if (errno != EINTR) {
            *error = errno;
            return -1;
        }
    }
}

qint64 MediumFile::readAt(char* buffer, qint64 length, qint64 offset, int* error) {
    for (;;) {
        // pread leaves the file position alone, so read() goes on where it was.
        const ssize_t n = ::pread(m_fd, buffer, std::size_t(length), off_t(offset));
        if (n >= 0) {
            return n;
        }
        if (errno != EINTR) {
            *error = errno;
            return -1;
        }
    }
}

qint64 MediumFile::size() const {
    struct stat info {};
    return ::fstat(m_fd, &info) == 0 ? qint64(info.st_size) : -1;
}

int MediumFile::close() {
    if (m_fd < 0) {
        return 0;
    }
    // The descriptor is given up whatever the result, so a second close() returns 0. The
    // destructor discards this number; a caller who needs it must call close() itself.
    const int result = ::close(m_fd) == 0 ? 0 : errno;
    m_fd = -1;
    // EINTR leaves the descriptor closed on Linux; it is not a write error.
    return result == EINTR ? 0 : result;
}

TargetState inspectTarget(const QString& path) {
    struct stat info {};
    if (::lstat(native(path).constData(), &info) != 0) {
        return {};
    }
    if (S_ISDIR(info.st_mode)) {
        return {TargetState::Kind::Directory, 0};
    }
    if (S_ISREG(info.st_mode)) {
        return {TargetState::Kind::RegularFile, int(info.st_mode & 0777)};
    }
    return {TargetState::Kind::Other, 0};
}

int newFilePermissions() {
    // umask() tells the mask only by replacing it, so the second call puts it back. A mask of 022
    // gives 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return int(0666 & ~mask);
}

int replaceByRename(const QString& from, const QString& to) {
    return ::rename(native(from).constData(), native(to).constData()) == 0 ? 0 : errno;
}

int removeFile(const QString& path) {
    return ::unlink(native(path).constData()) == 0 ? 0 : errno;
}

void syncDirectory(const QString& directory) {
    const int fd = ::open(native(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

QString systemErrorText(int error) {
    return syserr::errnoText(error);
}

} // namespace net
