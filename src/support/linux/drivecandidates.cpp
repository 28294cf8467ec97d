#include "support/linux/drivecandidates.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <utility>

namespace volumes::detail {

namespace {

// Whether each entry is still the mount the kernel shows at its point. Catches
// a mount replaced by another of the same source at the same point, which the
// listing alone does not tell; a later mount over the point reads as a change.
bool eachStillAtItsPoint(const std::vector<MountEntry>& entries) {
    for (const MountEntry& entry : entries) {
        struct statx info {};
        if (::statx(AT_FDCWD, entry.target.c_str(),
                    AT_NO_AUTOMOUNT | AT_SYMLINK_NOFOLLOW | AT_STATX_DONT_SYNC, STATX_MNT_ID,
                    &info) != 0 ||
            (info.stx_mask & STATX_MNT_ID) == 0 || info.stx_mnt_id != std::uint64_t(entry.id))
            return false;
    }
    return true;
}

} // namespace

DriveCandidateTable::DriveCandidateTable(const std::string& procSelf)
    : m_mountinfoPath(procSelf + "/mountinfo"), m_mountstatsPath(procSelf + "/mountstats") {}

std::vector<MountEntry> DriveCandidateTable::entries() {
    std::size_t mountinfoSize = 0;
    std::size_t mountstatsSize = 0;
    {
        const std::lock_guard lock(m_mutex);
        mountinfoSize = m_mountinfoSize;
        mountstatsSize = m_mountstatsSize;
    }
    std::string text;
    if (readTableText(m_mountstatsPath, text, mountstatsSize)) {
        const std::string diskMounts = diskMountsOfMountstats(text);
        std::vector<MountEntry> kept;
        bool same = false;
        {
            const std::lock_guard lock(m_mutex);
            m_mountstatsSize = text.size();
            same = m_known && diskMounts == m_diskMounts;
            if (same)
                kept = m_entries;
        }
        // Without the lock: a stick that hangs must not hold up the other looks.
        if (same && eachStillAtItsPoint(kept))
            return kept;
    }
    if (!readTableText(m_mountinfoPath, text, mountinfoSize))
        return {};
    const std::size_t size = text.size();
    // Both from the same read, so that what is kept never pairs one state's
    // listing with another state's entries.
    std::string diskMounts = diskMountsOfMountinfo(text);
    std::optional<std::vector<MountEntry>> parsed =
        parseMountTable(std::move(text), MountSelection::DriveCandidates, m_mountinfoPath);
    if (!parsed)
        return {};
    const std::lock_guard lock(m_mutex);
    m_mountinfoSize = size;
    m_known = true;
    m_diskMounts = std::move(diskMounts);
    m_entries = *parsed;
    return std::move(*parsed);
}

} // namespace volumes::detail
