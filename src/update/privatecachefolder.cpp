/*
 * Makes, holds and removes the private folder of a run. The order in create() matters: the parent
 * must exist, then folders of ended runs are swept, then a new one is made and held through
 * m_folder. That handle decides the rest, since path() is empty without it and remove() does no
 * more than let it go.
 */
#include "privatecachefolder.h"

#include "support/osfile.h"
#include "support/runfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace {

// Shared by the sweep and the creation, which is how a run recognises what earlier ones left;
// folders under a different prefix would stay.
const QString kPrefix = QStringLiteral("orvanta-usb-tool-");

} // namespace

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
    // What killed runs left; the folders of runs still going are held and stay.
    osfile::removeEndedRunFolders(parent, kPrefix);
    int error = 0;
    m_folder = osfile::RunFolder::create(parent, kPrefix, &error);
    if (!m_folder) {
        m_errorText = QCoreApplication::translate(
                          "PrivateCacheFolder",
                          "Im Ordner %1 konnte kein temporärer Ordner angelegt werden: %2")
                          .arg(QDir::toNativeSeparators(parent), osfile::systemErrorText(error));
        return false;
    }
    return true;
}

QString PrivateCacheFolder::path() const {
    return m_folder ? m_folder->path() : QString();
}

void PrivateCacheFolder::remove() {
    m_folder.reset();
}
