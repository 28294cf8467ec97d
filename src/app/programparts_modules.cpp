/*
 * Loads the module of the requested part and hands control to its exported entry function, whose
 * result becomes the result of the program part.
 */
#include "app/programparts.h"

#include <QFile>
#include <QTextStream>

#include <dlfcn.h>

namespace {

QString moduleName(ProgramPart part) {
    return part == ProgramPart::Window ? QStringLiteral("orvanta-window.so")
                                       : QStringLiteral("orvanta-online.so");
}

} // namespace

// The folder and the module name are joined without a separator, so helperFolder must end with
// one. RTLD_NOW resolves the functions at loading, so a missing one is reported here and not in
// the middle of a run.
int startProgramPart(ProgramPart part, int& argc, char** argv, const AppConfig& config,
                     const ProgramLayout& layout) {
    const QString path = layout.helperFolder + moduleName(part);
    // Kept for the life of the process: Qt's exit handlers may run from it.
    void* module = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    void* entry = module ? dlsym(module, kProgramPartEntry) : nullptr;
    if (!entry) {
        // Covers a failed dlopen and a failed dlsym alike. dlerror clears its message when read,
        // hence the single call.
        const char* why = dlerror();
        QTextStream(stderr) << "Ein Teil des Programms konnte nicht geladen werden: " << path
                            << "\nGrund: " << (why ? why : "unbekannt") << '\n';
        return 1;
    }
    return reinterpret_cast<ProgramPartEntry>(entry)(&argc, argv, &config);
}
