/*
 * Words a Windows error code for the user. Codes with an errno counterpart share errnoText's
 * wording; for the rest the system's own message is fetched, and if there is none the bare number
 * is shown.
 */
#include "support/systemerror.h"

#include <windows.h>

#include <cerrno>

namespace syserr {

namespace {

// The Windows codes the drive and file calls return for what errnoText
// words; -1 for any other.
int errnoFor(unsigned long code) {
    switch (code) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EACCES;
    case ERROR_NOT_READY:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
        return ENOENT;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_CRC:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
        return EIO;
    default:
        return -1;
    }
}

} // namespace

QString nativeText(unsigned long code) {
    // ERROR_SHARING_VIOLATION, for one, becomes EACCES and never reaches FormatMessageW.
    if (const int mapped = errnoFor(code); mapped >= 0) {
        return errnoText(mapped);
    }
    wchar_t* text = nullptr;
    // Without IGNORE_INSERTS, a message with placeholders such as %1 would look for arguments that
    // are not passed here.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, DWORD(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // System messages end in a line break, which trimmed() removes.
    QString result = length > 0 ? QString::fromWCharArray(text, int(length)).trimmed()
                                : QStringLiteral("Systemfehler %1").arg(code);
    LocalFree(text);
    return result;
}

} // namespace syserr
