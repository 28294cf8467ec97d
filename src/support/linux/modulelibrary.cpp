/*
 * Loads a shared library and returns one symbol's address, or null with the loader's message in
 * why when either step fails.
 */
#include "support/modulelibrary.h"
#include "support/linux/ospath_linux.h"

#include <QFile>

#include <dlfcn.h>

void* moduleEntry(const QString& path, const char* entryName, QString& why) {
    void* module = dlopen(ospath::bytes(path).constData(), RTLD_NOW | RTLD_LOCAL);
    void* entry = module ? dlsym(module, entryName) : nullptr;
    if (!entry) {
        const char* error = dlerror();
        why = QString::fromLocal8Bit(error ? error : "unbekannt");
    }
    return entry;
}
