/*
 * Remembers a root path together with the identity of the volume found there, and later tells
 * whether the same volume is still in place. capture() and stillMounted() both go through
 * identify() with the same path, system root and kind, so the two identities can be compared.
 */
#include "sticktarget.h"

#include <QDir>
#include <QFile>

StickTarget::StickTarget(QString root, std::string sysroot, Kind kind,
                         volumes::MountIdentity identity)
    : m_root(std::move(root)), m_sysroot(std::move(sysroot)), m_kind(kind), m_identity(identity) {}

std::optional<StickTarget> StickTarget::capture(const QString& root, const QString& sysroot,
                                                Kind kind) {
    // A relative root would put the files into whatever the current folder is.
    if (root.isEmpty() || QDir::isRelativePath(root)) {
        return std::nullopt;
    }
    // Callers append file names directly to the root, so it has to end with a separator.
    QString withSeparator = root;
    if (!withSeparator.endsWith(u'/') && !withSeparator.endsWith(u'\\')) {
        withSeparator += u'/';
    }
    const std::string system = QFile::encodeName(sysroot).toStdString();
    const auto identity = identify(QFile::encodeName(withSeparator).toStdString(), system, kind);
    if (!identity) {
        return std::nullopt;
    }
    return StickTarget(withSeparator, system, kind, *identity);
}

std::optional<volumes::MountIdentity> StickTarget::identify(const std::string& root,
                                                            const std::string& sysroot, Kind kind) {
    return kind == Kind::MountPoint ? volumes::identifyMount(root, sysroot)
                                    : volumes::identifyFolder(root);
}

// False both when no volume can be identified at the root any more and when another one has taken
// its place.
bool StickTarget::stillMounted() const {
    const auto now = identify(QFile::encodeName(m_root).toStdString(), m_sysroot, m_kind);
    return now && *now == m_identity;
}
