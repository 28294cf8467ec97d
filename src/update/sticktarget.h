#pragma once

#include "support/mountidentity.h"
#include "support/osfile.h"

#include <QString>

#include <memory>
#include <optional>
#include <string>

// The stick root a run writes to, together with the volume that was mounted
// there when it was taken: a stick pulled out, or swapped for another one at
// the same place, is no longer the target.
class StickTarget {
public:
    enum class Kind {
        MountPoint, // a drive root the inventory found: must stay a mount point
        Folder,     // a folder the user named: must stay on the same volume
    };

    // Nothing for an empty or relative root, or one without that volume.
    static std::optional<StickTarget> capture(const QString& root, const QString& sysroot,
                                              Kind kind = Kind::MountPoint);

    const QString& root() const { return m_root; } // ends with a separator
    bool stillMounted() const;
    // A file in the root folder as it was when taken: after a swap, what is made,
    // renamed or removed through it stays on the stick it was taken from.
    osfile::Place place(const QString& name) const;
    std::shared_ptr<const osfile::Folder> folder() const { return m_folder; }

private:
    StickTarget(QString root, std::string sysroot, Kind kind, volumes::MountIdentity identity,
                std::shared_ptr<const osfile::Folder> folder);
    static std::optional<volumes::MountIdentity> identify(const std::string& root,
                                                          const std::string& sysroot, Kind kind);

    QString m_root;
    std::string m_sysroot;
    Kind m_kind;
    volumes::MountIdentity m_identity;
    std::shared_ptr<const osfile::Folder> m_folder; // null when it could not be opened
};
