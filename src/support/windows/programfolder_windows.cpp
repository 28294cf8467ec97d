/*
 * Finds the folder of the running executable from the path Windows reports for the process, and
 * falls back to argv0.
 */
#include "support/programfolder.h"
#include "support/windows/ospath_windows.h"

#include <QFileInfo>

#include <iterator>

#include <windows.h>

QString runningProgramFolder(const char* argv0) {
    wchar_t path[32768] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, DWORD(std::size(path)));
    // A length equal to the buffer size means the path was cut off.
    if (length > 0 && length < std::size(path)) {
        return QFileInfo(ospath::fromWide(std::wstring(path, length).c_str())).absolutePath();
    }
    return QFileInfo(QString::fromLocal8Bit(argv0)).absolutePath();
}
