#include "support/modulelibrary.h"

#include <QFile>

#include <dlfcn.h>

void* moduleEntry(const QString& path, const char* entryName, QString& why) {
    void* module = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    void* entry = module ? dlsym(module, entryName) : nullptr;
    if (!entry) {
        const char* error = dlerror();
        why = QString::fromLocal8Bit(error ? error : "unbekannt");
    }
    return entry;
}
