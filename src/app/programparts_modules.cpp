#include "app/programparts.h"
#include "support/modulelibrary.h"

#include <QTextStream>

namespace {

QString moduleName(ProgramPart part) {
    return part == ProgramPart::Window ? QStringLiteral("orvanta-window.so")
                                       : QStringLiteral("orvanta-online.so");
}

} // namespace

int startProgramPart(ProgramPart part, int& argc, char** argv, const AppConfig& config,
                     const ProgramLayout& layout) {
    const QString path = layout.helperFolder + moduleName(part);
    QString why;
    void* entry = moduleEntry(path, kProgramPartEntry, why);
    if (!entry) {
        QTextStream(stderr) << "Ein Teil des Programms konnte nicht geladen werden: " << path
                            << "\nGrund: " << why << '\n';
        return 1;
    }
    return reinterpret_cast<ProgramPartEntry>(entry)(&argc, argv, &config, &layout);
}
