#include "support/windows/ospath_windows.h"
#include "support/ospath.h"

#include <windows.h>

#include <shellapi.h>

namespace ospath {

std::wstring wide(const QString& path) {
    return path.toStdWString();
}

QString fromWide(const wchar_t* text) {
    return QString::fromWCharArray(text);
}

// The layer below Qt takes UTF-8 and widens it itself (support/windows/widetext).
std::string toNative(const QString& path) {
    return path.toUtf8().toStdString();
}

QString fromNative(const std::string& path) {
    return QString::fromUtf8(path);
}

// The wide command line: argv holds the ANSI code page's lossy copy.
Arguments programArguments(int argc, char** argv) {
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    Arguments arguments;
    int count = 0;
    wchar_t** wideArguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wideArguments == nullptr) {
        return arguments;
    }
    for (int i = 0; i < count; ++i) {
        arguments.list << fromWide(wideArguments[i]);
    }
    LocalFree(wideArguments);
    return arguments;
}

} // namespace ospath
