/*
 * Works on files through open descriptors and through names relative to an open Folder, so
 * renaming the folder meanwhile does not divert the work. A new file is created and locked by
 * createNew(), filled with writeAt(), flushed with sync(), and then either named by renameTo() or
 * discarded by removeAndClose(). The lock marks the file as in use, and removeUnheld() tries the
 * same lock to tell leftovers from files still being written. Functions that return an int error
 * give an errno value, with 0 for success.
 */
#include "support/linux/ospath_linux.h"
#include "support/linux/samefile.h"
#include "support/linux/uniquefd.h"
#include "support/osfile.h"
#include "support/systemerror.h"

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace osfile {

namespace {

int fdOf(const Folder& folder) {
    return int(folder.handle());
}

// Sets *fd only on success, so callers start it at -1. The type is checked on the open descriptor,
// not on the name, so the file checked is the file used. A symbolic link fails in openat(), and
// anything else that is not a regular file gives EINVAL.
int openRegular(int folderFd, const QByteArray& name, int* fd) {
    // O_NONBLOCK: a FIFO at the name must not wait for a writer.
    const int opened =
        ::openat(folderFd, name.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (opened < 0) {
        return errno;
    }
    struct stat info {};
    if (::fstat(opened, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(opened);
        return EINVAL;
    }
    *fd = opened;
    return 0;
}

} // namespace

std::shared_ptr<const Folder> Folder::open(const QString& path, int* error) {
    const int fd = ::open(ospath::bytes(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        if (error != nullptr) {
            *error = errno;
        }
        return nullptr;
    }
    QString withSeparator = path;
    // Adds the separator only where it is missing: "/tmp" becomes "/tmp/", but "/" stays "/".
    if (!withSeparator.endsWith(u'/')) {
        withSeparator += u'/';
    }
    return std::shared_ptr<const Folder>(new Folder(withSeparator, fd));
}

Folder::~Folder() {
    ::close(int(m_handle));
}

// Flushes the folder's own entries, so that a rename or removal in it survives a crash. A failure
// is not reported.
void Folder::sync() const {
    ::fsync(int(m_handle));
}

File::~File() {
    close();
}

// Whatever the File held before is closed first, and the members are set only once everything has
// succeeded, so a failed call leaves it closed.
int File::createNew(std::shared_ptr<const Folder> folder, const QString& name, int permissions) {
    close();
    const QByteArray native = ospath::bytes(name);
    const int fd =
        ::openat(fdOf(*folder), native.constData(),
                 O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode_t(permissions & 0777));
    if (fd < 0) {
        return errno;
    }
    // A clean-up of another run takes the lock before it removes a file; one
    // that came between the creation and the lock has removed this one.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !stillNamed(fdOf(*folder), native, fd)) {
        ::close(fd);
        // The same code that O_EXCL gives for a name already taken.
        return EEXIST;
    }
    // The umask is applied on creation; the caller asked for these bits exactly.
    // Not every file system keeps them (FAT does not): that is no failure.
    ::fchmod(fd, mode_t(permissions & 0777));
    m_handle = fd;
    m_folder = std::move(folder);
    m_name = name;
    return 0;
}

// Leaves m_folder empty, so a file opened for reading cannot be renamed or removed through this
// object: renameTo() returns EBADF, and removeAndClose() just closes.
int File::openRegularForReading(const Folder& folder, const QString& name) {
    close();
    int fd = -1;
    const int error = openRegular(fdOf(folder), ospath::bytes(name), &fd);
    m_handle = fd;
    return error;
}

int File::openRegularForReading(const QString& path) {
    close();
    int fd = -1;
    const int error = openRegular(AT_FDCWD, ospath::bytes(path), &fd);
    m_handle = fd;
    return error;
}

bool File::isOpen() const {
    return m_handle >= 0;
}

// pwrite() may take only part of the data. The loop moves on by what was written and leaves the
// descriptor's file position alone.
int File::writeAt(const char* data, qint64 length, qint64 offset) {
    while (length > 0) {
        const ssize_t n = ::pwrite(int(m_handle), data, std::size_t(length), off_t(offset));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        // Without this a write that makes no progress would loop forever.
        if (n == 0) {
            return ENOSPC;
        }
        data += n;
        length -= n;
        offset += n;
    }
    return 0;
}

// Only starts the writing and neither waits nor reports an error; syncRange() does both.
void File::startWriteback(qint64 offset, qint64 length) {
    ::sync_file_range(int(m_handle), offset, length, SYNC_FILE_RANGE_WRITE);
}

int File::sync() {
    return ::fsync(int(m_handle)) == 0 ? 0 : errno;
}

// Waits until the range's pages are written, but sync_file_range() flushes neither metadata nor
// the disk's own cache, so lasting storage still takes sync(). The fallback flushes the data of
// the whole file, not just the range.
int File::syncRange(qint64 offset, qint64 length) {
    for (;;) {
        if (::sync_file_range(int(m_handle), offset, length,
                              SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                                  SYNC_FILE_RANGE_WAIT_AFTER) == 0) {
            return 0;
        }
        if (errno == EINTR) {
            continue;
        }
        // A file system without it still has fdatasync.
        if (errno != ENOSYS && errno != EINVAL && errno != ESPIPE) {
            return errno;
        }
        return ::fdatasync(int(m_handle)) == 0 ? 0 : errno;
    }
}

// Dirty pages stay in the cache, so the range has to be written out first, for example with
// syncRange().
void File::dropCachedRange(qint64 offset, qint64 length) {
    ::posix_fadvise(int(m_handle), off_t(offset), off_t(length), POSIX_FADV_DONTNEED);
}

// Offset 0 with length 0 means the whole file.
void File::adviseScatteredReads(bool scattered) {
    ::posix_fadvise(int(m_handle), 0, 0, scattered ? POSIX_FADV_RANDOM : POSIX_FADV_SEQUENTIAL);
}

void File::prefetchRange(qint64 offset, qint64 length) {
    ::posix_fadvise(int(m_handle), off_t(offset), off_t(length), POSIX_FADV_WILLNEED);
}

void File::dropCachedPages() {
    // Only clean pages are dropped, so this comes after sync().
    ::posix_fadvise(int(m_handle), 0, 0, POSIX_FADV_DONTNEED);
    ::posix_fadvise(int(m_handle), 0, 0, POSIX_FADV_SEQUENTIAL);
}

// Reads on from the descriptor's position and moves it. The count may be smaller than length, and
// 0 is the end of the file; *error is set only when -1 is returned.
qint64 File::read(char* buffer, qint64 length, int* error) {
    for (;;) {
        const ssize_t n = ::read(int(m_handle), buffer, std::size_t(length));
        if (n >= 0) {
            return n;
        }
        if (errno != EINTR) {
            *error = errno;
            return -1;
        }
    }
}

// Like read(), but at a given offset and without moving the descriptor's position.
qint64 File::readAt(char* buffer, qint64 length, qint64 offset, int* error) {
    for (;;) {
        const ssize_t n = ::pread(int(m_handle), buffer, std::size_t(length), off_t(offset));
        if (n >= 0) {
            return n;
        }
        if (errno != EINTR) {
            *error = errno;
            return -1;
        }
    }
}

qint64 File::size() const {
    struct stat info {};
    return ::fstat(int(m_handle), &info) == 0 ? qint64(info.st_size) : -1;
}

// May be called again at no cost: a File that is not open returns 0.
int File::close() {
    m_folder.reset();
    m_name.clear();
    if (m_handle < 0) {
        return 0;
    }
    const int result = ::close(int(m_handle)) == 0 ? 0 : errno;
    // The handle is cleared even after an error, because Linux has released the number by then and
    // a second close could hit another file that has since received it.
    m_handle = -1;
    // EINTR leaves the descriptor closed on Linux; it is not a write error.
    return result == EINTR ? 0 : result;
}

// Replaces a file already at the new name in one step. Only the folder is flushed here, so the
// data needs a sync() beforehand.
int File::renameTo(const QString& to) {
    if (m_handle < 0 || !m_folder) {
        return EBADF;
    }
    const int folderFd = fdOf(*m_folder);
    const QByteArray native = ospath::bytes(m_name);
    if (!stillNamed(folderFd, native, int(m_handle))) {
        return ENOENT;
    }
    if (::renameat(folderFd, native.constData(), folderFd, ospath::bytes(to).constData()) != 0) {
        return errno;
    }
    m_folder->sync();
    // With folder and name forgotten, a later removeAndClose() only closes and cannot delete the
    // finished file. The descriptor itself stays open.
    m_folder.reset();
    m_name.clear();
    return 0;
}

void File::removeAndClose() {
    if (m_handle >= 0 && m_folder) {
        const QByteArray native = ospath::bytes(m_name);
        // The name is removed only while it still stands for this open file, and before close()
        // gives up the lock.
        if (stillNamed(fdOf(*m_folder), native, int(m_handle))) {
            ::unlinkat(fdOf(*m_folder), native.constData(), 0);
            m_folder->sync();
        }
    }
    close();
}

// Does not follow symbolic links: a link counts as Other, whatever it points to. Each failure of
// fstatat(), not just a missing name, gives the default TargetState.
TargetState inspect(const Folder& folder, const QString& name) {
    struct stat info {};
    if (::fstatat(fdOf(folder), ospath::bytes(name).constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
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
    // umask() can only be read by setting it, so the old value is put back at once. A mask of 022
    // gives 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return int(0666 & ~mask);
}

int remove(const Folder& folder, const QString& name) {
    if (::unlinkat(fdOf(folder), ospath::bytes(name).constData(), 0) != 0) {
        return errno;
    }
    folder.sync();
    return 0;
}

// Silently leaves a file that is missing, not regular or locked by a run still at work.
void removeUnheld(const Folder& folder, const QString& name) {
    const QByteArray native = ospath::bytes(name);
    int raw = -1;
    if (openRegular(fdOf(folder), native, &raw) != 0) {
        return;
    }
    const UniqueFd fd(raw);
    // The lock is held by the run writing it; a killed run's lock went with it.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0 && stillNamed(fdOf(folder), native, fd.get())) {
        ::unlinkat(fdOf(folder), native.constData(), 0);
    }
}

QStringList entryNames(const Folder& folder) {
    QStringList names;
    // Opens the folder anew instead of duplicating its descriptor: a duplicate shares the read
    // position, and a second listing would begin where the first ended. Once fdopendir() succeeds,
    // closedir() closes this descriptor too.
    const int fd = ::openat(fdOf(folder), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return names;
    }
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return names;
    }
    // The names come in the file system's order and include "." and "..".
    while (const dirent* entry = ::readdir(dir)) {
        names << ospath::fromBytes(QByteArray(entry->d_name));
    }
    ::closedir(dir);
    return names;
}

// Equal stamps suggest an unchanged file. The change time is included because a program can set
// the modification time back, but not this one.
QByteArray stamp(const QString& path) {
    struct stat st {};
    if (::lstat(ospath::bytes(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return {};
    }
    // All fields have the same 8-byte type, so the 56 bytes contain no padding that could differ
    // between equal stamps.
    const qint64 fields[] = {qint64(st.st_dev),          qint64(st.st_ino),
                             qint64(st.st_size),         qint64(st.st_mtim.tv_sec),
                             qint64(st.st_mtim.tv_nsec), qint64(st.st_ctim.tv_sec),
                             qint64(st.st_ctim.tv_nsec)};
    return QByteArray(reinterpret_cast<const char*>(fields), qsizetype(sizeof fields));
}

QString systemErrorText(int error) {
    return syserr::errnoText(error);
}

} // namespace osfile
