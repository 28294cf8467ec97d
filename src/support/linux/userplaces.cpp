#include "support/programlayout.h"

#include <QStandardPaths>

QString userSettingsFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/orvanta-usb-tool/Settings.ini");
}

// A package installs into the FHS places, which programLayout() finds.
bool setupInstalledInto(const QString& /*executableFolder*/) {
    return false;
}
