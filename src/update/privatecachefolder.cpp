#include "privatecachefolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

PrivateCacheFolder::PrivateCacheFolder() = default;

PrivateCacheFolder::~PrivateCacheFolder() {
    remove();
}

QString PrivateCacheFolder::userCacheFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
}

bool PrivateCacheFolder::create(const QString& base) {
    const QString parent = base.isEmpty() ? userCacheFolder() : base;
    if (parent.isEmpty() || !QDir().mkpath(parent)) {
        m_errorText = QCoreApplication::translate("PrivateCacheFolder",
                                                  "Der Ordner %1 konnte nicht angelegt werden.")
                          .arg(QDir::toNativeSeparators(parent));
        return false;
    }
    // A random new name that nobody else can have prepared: mkdtemp's 0700 on Unix.
    auto folder = std::make_unique<QTemporaryDir>(
        QDir(parent).filePath(QStringLiteral("orvanta-usb-tool-XXXXXX")));
    if (!folder->isValid()) {
        m_errorText = QCoreApplication::translate(
                          "PrivateCacheFolder",
                          "Im Ordner %1 konnte kein temporärer Ordner angelegt werden: %2")
                          .arg(QDir::toNativeSeparators(parent), folder->errorString());
        return false;
    }
    const QFileInfo made(folder->path());
    if (made.isSymLink() || !made.isDir()) {
        m_errorText = QCoreApplication::translate("PrivateCacheFolder",
                                                  "Der temporäre Ordner %1 ist kein Ordner.")
                          .arg(QDir::toNativeSeparators(folder->path()));
        return false;
    }
    QFile::setPermissions(folder->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_folder = std::move(folder);
    return true;
}

QString PrivateCacheFolder::path() const {
    return m_folder ? m_folder->path() + u'/' : QString();
}

void PrivateCacheFolder::remove() {
    // QDir::removeRecursively removes a link it meets, never what it points to.
    m_folder.reset();
}
