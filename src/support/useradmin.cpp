#include "support/useradmin.h"

#include <algorithm>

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
