/*
 * Ties a stick root to the volume found there when it was taken, so that later steps can tell a
 * swapped stick. capture() opens the root folder and reads the volume's identity, stillMounted()
 * reads the identity again by the same path and kind and compares, and place() works through the
 * opened folder.
 */
#include "sticktarget.h"

#include "support/ospath.h"

#include <QDir>

StickTarget::StickTarget(QString root, std::string sysroot, Kind kind,
                         volumes::MountIdentity identity,
                         std::shared_ptr<const osfile::Folder> folder)
    : m_root(std::move(root)), m_sysroot(std::move(sysroot)), m_kind(kind), m_identity(identity),
      m_folder(std::move(folder)) {}

std::optional<StickTarget> StickTarget::capture(const QString& root, const QString& sysroot,
                                                Kind kind) {
    // A relative root would put the files into whatever the current folder is.
    if (root.isEmpty() || QDir::isRelativePath(root)) {
        return std::nullopt;
    }
    QString withSeparator = root;
    if (!withSeparator.endsWith(u'/') && !withSeparator.endsWith(u'\\')) {
        withSeparator += u'/';
    }
    const std::string system = ospath::toNative(sysroot);
    // Opened before the identity is taken: a swap in between fails the next look.
    auto folder = osfile::Folder::open(withSeparator);
    const auto identity = identify(ospath::toNative(withSeparator), system, kind);
    if (!identity) {
        return std::nullopt;
    }
    return StickTarget(withSeparator, system, kind, *identity, std::move(folder));
}

std::optional<volumes::MountIdentity> StickTarget::identify(const std::string& root,
                                                            const std::string& sysroot, Kind kind) {
    return kind == Kind::MountPoint ? volumes::identifyMount(root, sysroot)
                                    : volumes::identifyFolder(root);
}

bool StickTarget::stillMounted() const {
    const auto now = identify(ospath::toNative(m_root), m_sysroot, m_kind);
    return now && *now == m_identity;
}

// capture() also succeeds when the folder could not be opened; the file is then addressed by its
// path. That needs the separator capture() adds: "/media/x" becomes "/media/x/", and the name
// follows directly.
osfile::Place StickTarget::place(const QString& name) const {
    return m_folder ? osfile::Place(m_folder, name) : osfile::Place(m_root + name);
}
