#include "support/osfile.h"
#include "support/systemerror.h"
#include "support/windows/ospath_windows.h"
#include "support/windows/win32errno.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <windows.h>

namespace osfile {

namespace {

// FAT and NTFS hold names of up to 255 UTF-16 units.
constexpr qsizetype kMaxNameUnits = 255;
constexpr DWORD kNotRegular =
    FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;

HANDLE handleOf(qintptr handle) {
    return reinterpret_cast<HANDLE>(handle);
}

qintptr valueOf(HANDLE handle) {
    return handle == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<qintptr>(handle);
}

// A name longer than the file system holds is reported as a missing path or an
// invalid name, depending on the volume.
int creationErrnoFor(DWORD error, const QString& name) {
    if (name.size() > kMaxNameUnits &&
        (error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME ||
         error == ERROR_FILENAME_EXCED_RANGE)) {
        return ENAMETOOLONG;
    }
    return errnoFor(error);
}

bool lockWhole(HANDLE file) {
    OVERLAPPED where{};
    return LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                      MAXDWORD, &where) != 0;
}

bool markForDeletion(HANDLE file) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                      sizeof disposition) != 0;
}

// The link itself is opened, never what it points to.
int openRegular(const QString& path, DWORD access, HANDLE* opened) {
    const std::wstring name = ospath::wide(path);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return errnoFor(GetLastError());
    }
    if ((attributes & kNotRegular) != 0) {
        return EINVAL;
    }
    const HANDLE file =
        CreateFileW(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return errnoFor(GetLastError());
    }
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        return EINVAL;
    }
    *opened = file;
    return 0;
}

} // namespace

std::shared_ptr<const Folder> Folder::open(const QString& path, int* error) {
    QString withSeparator = path;
    if (!withSeparator.endsWith(u'/') && !withSeparator.endsWith(u'\\')) {
        withSeparator += u'/';
    }
    const std::wstring name = ospath::wide(path);
    constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    // Write access lets the folder's entries be flushed; a read-only folder is
    // still a folder to read.
    HANDLE folder = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE) {
        folder = CreateFileW(name.c_str(), FILE_LIST_DIRECTORY, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    }
    if (folder == INVALID_HANDLE_VALUE) {
        if (error != nullptr) {
            *error = errnoFor(GetLastError());
        }
        return nullptr;
    }
    return std::shared_ptr<const Folder>(new Folder(withSeparator, valueOf(folder)));
}

Folder::~Folder() {
    CloseHandle(handleOf(m_handle));
}

void Folder::sync() const {
    FlushFileBuffers(handleOf(m_handle));
}

File::~File() {
    close();
}

int File::createNew(std::shared_ptr<const Folder> folder, const QString& name, int permissions) {
    Q_UNUSED(permissions);
    close();
    // CREATE_NEW: an existing name, a link included, is never opened. Others may
    // open it to clean up, and find it locked.
    const HANDLE file = CreateFileW(
        ospath::wide(folder->filePath(name)).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
        FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return creationErrnoFor(GetLastError(), name);
    }
    if (!lockWhole(file)) {
        CloseHandle(file);
        return EEXIST;
    }
    m_handle = valueOf(file);
    m_folder = std::move(folder);
    m_name = name;
    return 0;
}

int File::openRegularForReading(const Folder& folder, const QString& name) {
    return openRegularForReading(folder.filePath(name));
}

int File::openRegularForReading(const QString& path) {
    close();
    HANDLE file = INVALID_HANDLE_VALUE;
    const int error = openRegular(path, GENERIC_READ, &file);
    m_handle = valueOf(file);
    return error;
}

bool File::isOpen() const {
    return m_handle >= 0;
}

// A read at an offset moves the handle's position: each write names its own.
int File::writeAt(const char* data, qint64 length, qint64 offset) {
    while (length > 0) {
        OVERLAPPED where{};
        where.Offset = DWORD(quint64(offset) & 0xFFFFFFFFu);
        where.OffsetHigh = DWORD(quint64(offset) >> 32);
        DWORD n = 0;
        if (!WriteFile(handleOf(m_handle), data, DWORD(std::min<qint64>(length, 1 << 30)), &n,
                       &where)) {
            return errnoFor(GetLastError());
        }
        if (n == 0) {
            return ENOSPC;
        }
        data += n;
        length -= n;
        offset += n;
    }
    return 0;
}

void File::startWriteback(qint64 offset, qint64 length) {
    Q_UNUSED(offset);
    Q_UNUSED(length);
}

int File::sync() {
    return FlushFileBuffers(handleOf(m_handle)) ? 0 : errnoFor(GetLastError());
}

// Windows has no call to drop one file's cache; the flush has put the data on
// the medium, and the read-back compares what the system returns.
void File::dropCachedPages() {}

// FlushFileBuffers has no range: the whole file goes to the medium.
int File::syncRange(qint64 offset, qint64 length) {
    Q_UNUSED(offset);
    Q_UNUSED(length);
    return sync();
}

void File::dropCachedRange(qint64 offset, qint64 length) {
    Q_UNUSED(offset);
    Q_UNUSED(length);
}

void File::prefetchRange(qint64 offset, qint64 length) {
    Q_UNUSED(offset);
    Q_UNUSED(length);
}

// The cache manager reads ahead by its own measure; a handle's access hint is fixed
// when it is opened.
void File::adviseScatteredReads(bool scattered) {
    Q_UNUSED(scattered);
}

qint64 File::read(char* buffer, qint64 length, int* error) {
    DWORD n = 0;
    if (!ReadFile(handleOf(m_handle), buffer, DWORD(std::min<qint64>(length, 1 << 30)), &n,
                  nullptr)) {
        *error = errnoFor(GetLastError());
        return -1;
    }
    return n;
}

qint64 File::readAt(char* buffer, qint64 length, qint64 offset, int* error) {
    OVERLAPPED where{};
    where.Offset = DWORD(quint64(offset) & 0xFFFFFFFFu);
    where.OffsetHigh = DWORD(quint64(offset) >> 32);
    DWORD n = 0;
    if (!ReadFile(handleOf(m_handle), buffer, DWORD(std::min<qint64>(length, 1 << 30)), &n,
                  &where)) {
        const DWORD failure = GetLastError();
        if (failure == ERROR_HANDLE_EOF) {
            return 0;
        }
        *error = errnoFor(failure);
        return -1;
    }
    return n;
}

qint64 File::size() const {
    LARGE_INTEGER size{};
    return GetFileSizeEx(handleOf(m_handle), &size) ? qint64(size.QuadPart) : -1;
}

int File::close() {
    m_folder.reset();
    m_name.clear();
    if (m_handle < 0) {
        return 0;
    }
    const int result = CloseHandle(handleOf(m_handle)) ? 0 : errnoFor(GetLastError());
    m_handle = -1;
    return result;
}

int File::renameTo(const QString& to) {
    if (m_handle < 0 || !m_folder) {
        return EBADF;
    }
    // Renamed through the open handle: the file it names is the one written.
    const std::wstring target = ospath::wide(m_folder->filePath(to));
    std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + (target.size() + 1) * sizeof(wchar_t));
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = DWORD(target.size() * sizeof(wchar_t));
    std::memcpy(rename->FileName, target.c_str(), (target.size() + 1) * sizeof(wchar_t));
    if (!SetFileInformationByHandle(handleOf(m_handle), FileRenameInfo, rename,
                                    DWORD(buffer.size()))) {
        return errnoFor(GetLastError());
    }
    m_folder->sync();
    m_folder.reset();
    m_name.clear();
    return 0;
}

void File::removeAndClose() {
    if (m_handle >= 0 && m_folder && markForDeletion(handleOf(m_handle))) {
        m_folder->sync();
    }
    close();
}

TargetState inspect(const Folder& folder, const QString& name) {
    const DWORD attributes = GetFileAttributesW(ospath::wide(folder.filePath(name)).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return {};
    }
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

int remove(const Folder& folder, const QString& name) {
    if (!DeleteFileW(ospath::wide(folder.filePath(name)).c_str())) {
        return errnoFor(GetLastError());
    }
    folder.sync();
    return 0;
}

void removeUnheld(const Folder& folder, const QString& name) {
    HANDLE file = INVALID_HANDLE_VALUE;
    if (openRegular(folder.filePath(name), GENERIC_READ | DELETE, &file) != 0) {
        return;
    }
    // The lock is held by the run writing it; a killed run's lock went with it.
    if (lockWhole(file)) {
        markForDeletion(file);
    }
    CloseHandle(file);
}

QStringList entryNames(const Folder& folder) {
    QStringList names;
    WIN32_FIND_DATAW entry{};
    const HANDLE search =
        FindFirstFileW(ospath::wide(folder.filePath(QStringLiteral("*"))).c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) {
        return names;
    }
    do {
        names << ospath::fromWide(entry.cFileName);
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    return names;
}

QByteArray stamp(const QString& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(ospath::wide(path).c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & kNotRegular) != 0) {
        return {};
    }
    const qint64 fields[] = {qint64(data.nFileSizeHigh),
                             qint64(data.nFileSizeLow),
                             qint64(data.ftLastWriteTime.dwHighDateTime),
                             qint64(data.ftLastWriteTime.dwLowDateTime),
                             qint64(data.ftCreationTime.dwHighDateTime),
                             qint64(data.ftCreationTime.dwLowDateTime)};
    return QByteArray(reinterpret_cast<const char*>(fields), qsizetype(sizeof fields));
}

QString systemErrorText(int error) {
    return syserr::errnoText(error);
}

} // namespace osfile
