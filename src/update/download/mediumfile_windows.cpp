#include "mediumfile.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

namespace net {

namespace {

std::wstring native(const QString& path) {
    return QString(path).replace(u'/', u'\\').toStdWString();
}

int errnoOf(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
        return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_NOT_READY:
    case ERROR_DEV_NOT_EXIST:
        return ENXIO;
    default:
        return EIO;
    }
}

HANDLE handleOf(int fd) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

} // namespace

MediumFile::~MediumFile() {
    close();
}

int MediumFile::createNew(const QString& path, int permissions) {
    close();
    const int mode = (permissions & 0200) != 0 ? _S_IREAD | _S_IWRITE : _S_IREAD;
    const errno_t error =
        _wsopen_s(&m_fd, native(path).c_str(),
                  _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _SH_DENYNO, mode);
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
        return errnoOf(GetLastError());
    }
    // A link or a folder at the name is not the file that was asked for.
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        return EINVAL;
    }
    int fd = -1;
    const errno_t error =
        _wsopen_s(&fd, native(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT, _SH_DENYNO, 0);
    if (error != 0) {
        return error;
    }
    if (GetFileType(handleOf(fd)) != FILE_TYPE_DISK) {
        _close(fd);
        return EINVAL;
    }
    m_fd = fd;
    return 0;
}

int MediumFile::write(const char* data, qint64 length) {
    while (length > 0) {
        const unsigned part = unsigned(std::min<qint64>(length, 1 << 30));
        const int n = _write(m_fd, data, part);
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
    return FlushFileBuffers(handleOf(m_fd)) ? 0 : errnoOf(GetLastError());
}

void MediumFile::dropCachedPages() {}

qint64 MediumFile::read(char* buffer, qint64 length, int* error) {
    const int n = _read(m_fd, buffer, unsigned(std::min<qint64>(length, 1 << 30)));
    if (n < 0) {
        *error = errno;
        return -1;
    }
    return n;
}

qint64 MediumFile::readAt(char* buffer, qint64 length, qint64 offset, int* error) {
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
    m_fd = -1;
    return result;
}

TargetState inspectTarget(const QString& path) {
    const DWORD attributes = GetFileAttributesW(native(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return {};
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return {TargetState::Kind::Other, 0};
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return {TargetState::Kind::Directory, 0};
    }
    return {TargetState::Kind::RegularFile,
            (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666};
}

int newFilePermissions() {
    return 0666;
}

int replaceByRename(const QString& from, const QString& to) {
    // Write-through: the rename is on the medium when this returns.
    return MoveFileExW(native(from).c_str(), native(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? 0
               : errnoOf(GetLastError());
}

int removeFile(const QString& path) {
    return DeleteFileW(native(path).c_str()) ? 0 : errnoOf(GetLastError());
}

void syncDirectory(const QString& directory) {
    Q_UNUSED(directory);
}

QString systemErrorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace net
