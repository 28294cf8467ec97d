#include "support/modulelibrary.h"

#include <windows.h>

void* moduleEntry(const QString& path, const char* entryName, QString& why) {
    HMODULE module = LoadLibraryW(reinterpret_cast<const wchar_t*>(path.utf16()));
    FARPROC entry = module ? GetProcAddress(module, entryName) : nullptr;
    if (!entry) {
        why = QStringLiteral("Fehler %1").arg(GetLastError());
        return nullptr;
    }
    return reinterpret_cast<void*>(entry);
}
