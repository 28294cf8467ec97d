/*
 * Carries out the file operations with the C runtime's descriptors for contents and the Win32 API
 * for work on paths. The runtime reports error numbers itself, while Win32 errors pass through
 * errnoFor(), so callers see one kind of number from both. Contents are made durable by sync(), a
 * new name by the write-through flag of the rename, and syncDirectory() does nothing here.
 */
#include "mediumfile.h"

#include "support/systemerror.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

namespace net {

namespace {

std::wstring native(const QString& path) {
    return path.toStdWString();
}

// The C library's error number for a Win32 error, as far as one fits.
int errnoFor(DWORD error) {
    // Several Win32 errors share one number, and whatever is not listed becomes EIO: a sharing
    // violation, for example, reaches the caller as a plain I/O error.
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
        return EACCES;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
        return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_NOT_READY:
    case ERROR_DEVICE_NOT_CONNECTED:
        return ENODEV;
    default:
        return EIO;
    }
}

} // namespace

MediumFile::~MediumFile() {
    close();
}

int MediumFile::createNew(const QString& path, int permissions) {
    // The mode bits have no counterpart here; the file is simply created readable and writable.
    // Binary mode matters below: in text mode the runtime would turn each \n into \r\n and the
    // file would no longer match the bytes given.
    Q_UNUSED(permissions);
    close();
    // _O_EXCL maps to CREATE_NEW: an existing name, a link included, is never opened.
    const errno_t error = _wsopen_s(&m_fd, native(path).c_str(),
                                    _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                                    _SH_DENYWR, _S_IREAD | _S_IWRITE);
    if (error != 0) {
        m_fd = -1;
        return error;
    }
    return 0;
}

int MediumFile::openRegularForReading(const QString& path) {
    close();
    const DWORD attributes = GetFileAttributesW(native(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return errnoFor(GetLastError());
    }
    // A reparse point covers symbolic links and junctions, so these are refused before anything is
    // opened.
    if (attributes &
        (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) {
        return EINVAL;
    }
    const errno_t error =
        _wsopen_s(&m_fd, native(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT, _SH_DENYNO, 0);
    if (error != 0) {
        m_fd = -1;
        return error;
    }
    return 0;
}

int MediumFile::write(const char* data, qint64 length) {
    while (length > 0) {
        // _write returns its count as an int, so a piece must fit into one. 1 << 30 is 1 GiB: 2.5
        // GiB go out as 1, 1 and 0.5 GiB.
        const unsigned int piece = unsigned(std::min<qint64>(length, 1 << 30));
        const int n = _write(m_fd, data, piece);
        if (n < 0) {
            return errno;
        }
        if (n == 0) {
            return ENOSPC;
        }
        data += n;
        length -= n;
    }
    return 0;
}

void MediumFile::startWriteback(qint64 offset, qint64 length) {
    Q_UNUSED(offset);
    Q_UNUSED(length);
}

int MediumFile::sync() {
    return _commit(m_fd) == 0 ? 0 : errno;
}

// Windows has no call to drop one file's cache; the flush above has put the data on
// the medium, and the read-back compares what the system returns.
void MediumFile::dropCachedPages() {}

qint64 MediumFile::read(char* buffer, qint64 length, int* error) {
    // At most 1 GiB comes back per call, so a result shorter than length does not mean the end;
    // only 0 does.
    const int n = _read(m_fd, buffer, unsigned(std::min<qint64>(length, 1 << 30)));
    if (n < 0) {
        *error = errno;
        return -1;
    }
    return n;
}

qint64 MediumFile::readAt(char* buffer, qint64 length, qint64 offset, int* error) {
    // Unlike a positioned read, this moves the file position: a later read() continues behind the
    // bytes read here, not where it stood before.
    if (_lseeki64(m_fd, offset, SEEK_SET) < 0) {
        *error = errno;
        return -1;
    }
    return read(buffer, length, error);
}

qint64 MediumFile::size() const {
    return _filelengthi64(m_fd);
}

int MediumFile::close() {
    if (m_fd < 0) {
        return 0;
    }
    const int result = _close(m_fd) == 0 ? 0 : errno;
    // Reset even after a failed close, so the destructor does not close the same number again.
    m_fd = -1;
    return result;
}

TargetState inspectTarget(const QString& path) {
    const DWORD attributes = GetFileAttributesW(native(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return {};
    }
    // A junction or a link to a folder carries both attributes; it must not pass for a real folder
    // and falls through to Other.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        return {TargetState::Kind::Directory, 0};
    }
    if (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) {
        return {TargetState::Kind::Other, 0};
    }
    return {TargetState::Kind::RegularFile, 0666};
}

int newFilePermissions() {
    return 0666;
}

// Without MOVEFILE_COPY_ALLOWED the move fails across volumes instead of turning into a copy, so
// both names must be on the same one.
int replaceByRename(const QString& from, const QString& to) {
    // Replaces a link at the name, not what it points to.
    if (MoveFileExW(native(from).c_str(), native(to).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return 0;
    }
    return errnoFor(GetLastError());
}

int removeFile(const QString& path) {
    return DeleteFileW(native(path).c_str()) ? 0 : errnoFor(GetLastError());
}

void syncDirectory(const QString& directory) {
    Q_UNUSED(directory);
}

QString systemErrorText(int error) {
    return syserr::errnoText(error);
}

} // namespace net
