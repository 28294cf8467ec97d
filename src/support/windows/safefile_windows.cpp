/*
 * Reads, stamps and replaces files through Win32 calls. readRegular turns away folders, reparse
 * points and devices, then lets readBounded pull the bytes through a ReadFile callback. stamp
 * packs size and times into bytes that can be compared to notice a change. replace writes a new
 * file beside the target, flushes it and moves it into place. Handle owns the open file in
 * readRegular and replace.
 */
#include "support/boundedread.h"
#include "support/safefile.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <string>

#include <windows.h>

namespace safefile {

namespace {

std::wstring native(const QString& path) {
    return QString(path).replace(u'/', u'\\').toStdWString();
}

// Owns a file handle, with INVALID_HANDLE_VALUE for none. Copies are ruled out, as two owners
// would close the same handle twice.
class Handle {
public:
    explicit Handle(HANDLE handle) : m_handle(handle) {}
    ~Handle() { close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return m_handle; }
    bool valid() const { return m_handle != INVALID_HANDLE_VALUE; }
    // False only when CloseHandle fails. Resetting m_handle lets the destructor run after an
    // explicit close without closing again.
    bool close() {
        const bool ok = !valid() || CloseHandle(m_handle) != 0;
        m_handle = INVALID_HANDLE_VALUE;
        return ok;
    }

private:
    HANDLE m_handle;
};

constexpr DWORD kNotRegular =
    FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;

} // namespace

// The content is emptied first, so an early return leaves no old bytes in it.
ReadResult readRegular(const QString& path, qint64 limit, QByteArray& content) {
    content.clear();
    const std::wstring name = native(path);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ReadResult::Missing
                                                                              : ReadResult::Failed;
    }
    if ((attributes & kNotRegular) != 0) {
        return ReadResult::NotRegular;
    }
    // The link itself is opened, never what it points to.
    Handle file(CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.valid()) {
        return ReadResult::Failed;
    }
    if (GetFileType(file.get()) != FILE_TYPE_DISK) {
        return ReadResult::NotRegular;
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size)) {
        return ReadResult::Failed;
    }
    // A file of exactly limit bytes is still read.
    if (size.QuadPart > limit) {
        return ReadResult::TooLarge;
    }
    return readBounded(size.QuadPart, limit, content, [&file](char* data, qint64 capacity) {
        DWORD n = 0;
        return ReadFile(file.get(), data, DWORD(capacity), &n, nullptr) ? qint64(n) : qint64(-1);
    });
}

// Empty for a path that is missing or not regular; otherwise six 8-byte fields, 48 bytes in all.
QByteArray stamp(const QString& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(native(path).c_str(), GetFileExInfoStandard, &data) ||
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

// The target keeps its old content until the final move. The temporary file lies in the same
// folder, because this move is not allowed to copy across volumes.
bool replace(const QString& path, const QByteArray& content) {
    const QFileInfo target(path);
    const std::wstring finalName = native(target.absoluteFilePath());
    std::wstring tempName;
    HANDLE raw = INVALID_HANDLE_VALUE;
    // CREATE_NEW refuses a name already taken, and only that error draws another random name.
    // After 16 taken names raw is still invalid and the call fails.
    for (int attempt = 0; attempt < 16 && raw == INVALID_HANDLE_VALUE; ++attempt) {
        tempName = native(target.absolutePath() + QStringLiteral("/.") + target.fileName() + u'.' +
                          QString::number(QRandomGenerator::global()->generate(), 36) +
                          QStringLiteral(".tmp"));
        raw = CreateFileW(tempName.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (raw == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) {
            return false;
        }
    }
    Handle file(raw);
    if (!file.valid()) {
        return false;
    }
    bool written = true;
    // WriteFile counts in a DWORD, so at most 1 GiB goes out per call: 2.5 GiB takes three full
    // writes. A write of 0 bytes counts as a failure, or the loop would not end.
    for (qsizetype done = 0; written && done < content.size();) {
        DWORD n = 0;
        written = WriteFile(file.get(), content.constData() + done,
                            DWORD(std::min<qsizetype>(content.size() - done, 1 << 30)), &n,
                            nullptr) != 0 &&
                  n > 0;
        done += n;
    }
    written = written && FlushFileBuffers(file.get()) != 0;
    // The file was opened without sharing, so it must be closed before it can be moved or deleted
    // by name. close() stands first in the condition so that it also runs after a failed write.
    if (!file.close() || !written ||
        !MoveFileExW(tempName.c_str(), finalName.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(tempName.c_str());
        return false;
    }
    return true;
}

} // namespace safefile
