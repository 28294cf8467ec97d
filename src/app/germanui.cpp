/*
 * Makes German the default locale, then tries the folders in order and installs the first Qt base
 * translation that loads.
 */
#include "germanui.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

bool installGermanInterface(QCoreApplication& app) {
    const QLocale german(QLocale::German, QLocale::Germany);
    QLocale::setDefault(german);
    // Installed Qt first; a translations folder beside the program serves a
    // bundled Qt (the Windows build).
    const QStringList folders{
        QLibraryInfo::path(QLibraryInfo::TranslationsPath),
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations")),
    };
    // The translator has the application as parent, but the unique_ptr deletes it if no folder
    // fits. Once installed it is released, so that only the application owns it.
    auto translator = std::make_unique<QTranslator>(&app);
    for (const QString& folder : folders) {
        if (translator->load(german, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
            QCoreApplication::installTranslator(translator.release());
            return true;
        }
    }
    return false;
}
