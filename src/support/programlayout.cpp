#include "support/programlayout.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString cleanFolder(const QString& path) {
    QString folder = QDir::cleanPath(QDir(path).absolutePath());
    if (!folder.endsWith(u'/')) {
        folder += u'/';
    }
    return folder;
}

} // namespace

ProgramLayout programLayout(const QString& executableFolder) {
    ProgramLayout layout;
    const QDir bin(executableFolder);
    const QString data = QDir::cleanPath(bin.absoluteFilePath(QStringLiteral(ORVANTA_BIN_TO_DATA)));
    // The build's bin/ has its files beside the binary; only a tree that has
    // them in share/ is taken as installed.
    if (!QFileInfo::exists(bin.filePath(QStringLiteral("autorun.inf"))) &&
        QFileInfo::exists(QDir(data).filePath(QStringLiteral("autorun.inf")))) {
        layout.installed = true;
        layout.dataFolder = cleanFolder(data);
        layout.helperFolder =
            cleanFolder(bin.absoluteFilePath(QStringLiteral(ORVANTA_BIN_TO_HELPER)));
        layout.policyFile =
            QDir::cleanPath(bin.absoluteFilePath(QStringLiteral(ORVANTA_BIN_TO_POLICY)));
        return layout;
    }
    layout.dataFolder = cleanFolder(executableFolder);
    layout.helperFolder = layout.dataFolder;
    return layout;
}

QString userSettingsFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/orvanta-usb-tool/Settings.ini");
}

QString settingsFilePath(const QString& programFolder, bool portable) {
    if (portable) {
        const QFileInfo folder(programFolder);
        if (folder.isDir() && folder.isWritable()) {
            return cleanFolder(programFolder) + QStringLiteral("Settings.ini");
        }
    }
    return userSettingsFilePath();
}
