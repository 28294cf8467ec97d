/*
 * Works out where the program's files lie, starting from the folder of the running binary. The
 * layout tells an installed tree from a portable one by where autorun.inf is found. Its folders
 * carry a final '/', so a file name can be appended directly, while runningProgramFolder returns a
 * path that normally lacks one. Settings are placed separately, from the folder and the portable
 * flag the caller passes.
 */
#include "support/programlayout.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <iterator>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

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

} // namespace

ProgramLayout programLayout(const QString& executableFolder) {
    ProgramLayout layout;
    const QDir bin(executableFolder);
    // A relative constant is resolved against the binary's folder, and ".." is removed as text,
    // without looking at links.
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

QString runningProgramFolder(const char* argv0) {
#ifdef Q_OS_WIN
    // Asked before any QCoreApplication exists to tell applicationDirPath().
    wchar_t path[32768] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, DWORD(std::size(path)));
    // A path that was cut off returns the full buffer size as its length, so only a smaller value
    // is accepted.
    if (length > 0 && length < std::size(path)) {
        return QFileInfo(QString::fromWCharArray(path, int(length))).absolutePath();
    }
#endif
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    if (self.exists()) {
        return QFileInfo(self.canonicalFilePath()).absolutePath();
    }
    return QFileInfo(QString::fromLocal8Bit(argv0)).absolutePath();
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
