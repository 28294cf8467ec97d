#pragma once

#include "support/mountidentity.h"

#include <QString>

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

private:
    StickTarget(QString root, std::string sysroot, Kind kind, volumes::MountIdentity identity);
    static std::optional<volumes::MountIdentity> identify(const std::string& root,
                                                          const std::string& sysroot, Kind kind);

    QString m_root;
    std::string m_sysroot;
    Kind m_kind;
    volumes::MountIdentity m_identity;
};
