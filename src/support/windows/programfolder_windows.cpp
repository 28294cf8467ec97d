#include "support/programfolder.h"

#include <QFileInfo>

#include <iterator>

#include <windows.h>

QString runningProgramFolder(const char* argv0) {
    wchar_t path[32768] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, DWORD(std::size(path)));
    if (length > 0 && length < std::size(path)) {
        return QFileInfo(QString::fromWCharArray(path, int(length))).absolutePath();
    }
    return QFileInfo(QString::fromLocal8Bit(argv0)).absolutePath();
}
