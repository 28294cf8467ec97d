#include "support/programlayout.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

namespace {

// cleanPath drops a final slash except on the root itself, so the test keeps "/" from becoming
// "//". "/opt/a/../b" gives "/opt/b/".
QString cleanFolder(const QString& path) {
    QString folder = QDir::cleanPath(QDir(path).absolutePath());
    if (!folder.endsWith(u'/')) {
        folder += u'/';
    }
    return folder;
}

// Asked of the file system itself: permission bits, ACLs and read-only media
// all answer the same way.
bool canCreateFileIn(const QString& folder) {
    if (!QFileInfo(folder).isDir()) {
        return false;
    }
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".orvanta-probe-XXXXXX")));
    return probe.open();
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
    // The setup's folder is the program's, never the user's: nothing is
    // written into it.
    layout.installed = setupInstalledInto(executableFolder);
    return layout;
}

QString settingsFilePath(const QString& programFolder, bool portable) {
    if (portable && canCreateFileIn(programFolder)) {
        return cleanFolder(programFolder) + QStringLiteral("Settings.ini");
    }
    return userSettingsFilePath();
}
