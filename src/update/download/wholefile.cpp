/*
 * Reads and writes whole files as raw bytes; WriteFile() looks at the present contents first and
 * opens the file for writing only when they differ.
 */
#include "wholefile.h"

#include <QFile>
#include <QFileInfo>

bool FileExists(const QString& path) {
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

QByteArray ReadFile(const QString& path) {
    if (!FileExists(path) || QFileInfo(path).size() == 0) {
        return {};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    // The size test spares reading a file of another length. FileExists() is needed for empty
    // bytes: a missing file also reads as empty and would otherwise count as written.
    if (FileExists(path) && QFileInfo(path).size() == bytes.size() && ReadFile(path) == bytes) {
        return true;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    const bool written = file.write(bytes) == bytes.size();
    // Buffered bytes reach the disk only here, so a full disk shows up here too.
    const bool flushed = file.flush();
    file.close();
    return written && flushed && file.error() == QFileDevice::NoError;
}
