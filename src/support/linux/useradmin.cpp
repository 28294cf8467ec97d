/*
 * Decides whether this process may format disks. IsUserAdmin() gathers its effective ids and
 * supplementary groups, looks up the group named disk and hands both to mayFormatDisks().
 */
#include "support/useradmin.h"

#include <grp.h>
#include <unistd.h>

namespace {

ProcessIdentity currentProcessIdentity() {
    ProcessIdentity identity;
    identity.effectiveUid = geteuid();
    identity.effectiveGid = getegid();
    // With a size of 0 getgroups() only returns the count, which sizes the buffer; when either
    // call fails, the group list stays as it was.
    const int count = getgroups(0, nullptr);
    if (count > 0) {
        std::vector<gid_t> gids(static_cast<std::size_t>(count));
        const int got = getgroups(count, gids.data());
        if (got > 0) {
            identity.supplementaryGids.assign(gids.begin(), gids.begin() + got);
        }
    }
    return identity;
}

std::optional<unsigned> diskGroupId() {
    const group* disk = getgrnam("disk");
    if (disk == nullptr) {
        return std::nullopt;
    }
    return disk->gr_gid;
}

} // namespace

bool IsUserAdmin() {
    return mayFormatDisks(currentProcessIdentity(), diskGroupId());
}

const char* howToGetAdminRights() {
    // Root, or the group that owns the disk devices (IsUserAdmin).
    return "Starten Sie das Programm als root oder als Mitglied der Gruppe disk, oder "
           "verständigen Sie Ihren Systemadministrator!";
}
