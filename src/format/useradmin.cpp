/*
 * Decides whether the process may format disks by comparing its effective user and group ids and
 * its supplementary groups with the id of the group "disk". The decision itself takes both as
 * arguments and asks the system nothing; the two local helpers do that.
 */
#include "useradmin.h"

#include <algorithm>

#include <grp.h>
#include <unistd.h>

bool mayFormatDisks(const ProcessIdentity& identity, std::optional<unsigned> diskGroup) {
    if (identity.effectiveUid == 0) {
        return true;
    }
    if (!diskGroup) {
        return false;
    }
    return identity.effectiveGid == *diskGroup ||
           std::ranges::find(identity.supplementaryGids, *diskGroup) !=
               identity.supplementaryGids.end();
}

namespace {

ProcessIdentity currentProcessIdentity() {
    ProcessIdentity identity;
    identity.effectiveUid = geteuid();
    identity.effectiveGid = getegid();
    // A size of 0 only asks for the number of groups; a failure of either call leaves the list
    // empty.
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

// Windows: CheckTokenMembership of the built-in Administrators group goes here.
bool IsUserAdmin() {
    return mayFormatDisks(currentProcessIdentity(), diskGroupId());
}
