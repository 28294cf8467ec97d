#include "support/linux/drivecandidates.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <utility>

namespace volumes::detail {

namespace {

// Whether each entry is still the mount the kernel shows at its point. Catches
// a mount replaced by another of the same source at the same point, which
// mountstats does not tell; a later mount over the point reads as a change.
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

DriveCandidateTable::DriveCandidateTable(const std::string& procSelf, bool ownNamespace)
    : m_mountinfoPath(procSelf + "/mountinfo"), m_mountstatsPath(procSelf + "/mountstats"),
      m_quick(ownNamespace ? Quick::ById : Quick::Mountstats) {}

std::vector<MountEntry> DriveCandidateTable::entries() {
    Quick quick = Quick::Mountstats;
    std::size_t mountinfoSize = 0;
    bool known = false;
    {
        const std::lock_guard lock(m_mutex);
        quick = m_quick;
        mountinfoSize = m_mountinfoSize;
        known = m_known;
    }
    // Nothing to compare with at the first look, which a run that looks once
    // (--list-drives) should not pay for.
    if (known) {
        std::optional<std::vector<MountEntry>> unchanged =
            quick == Quick::ById ? unchangedById() : unchangedByMountstats();
        if (unchanged)
            return std::move(*unchanged);
        const std::lock_guard lock(m_mutex);
        quick = m_quick;
    }

    std::string text;
    if (!readTableText(m_mountinfoPath, text, mountinfoSize))
        return {};
    const std::size_t size = text.size();
    // From the same read as the entries, so that what is kept never pairs one
    // moment's mounts with another moment's entries.
    std::string diskMounts = quick == Quick::Mountstats ? diskMountsOfMountinfo(text) : "";
    std::string records = quick == Quick::ById ? diskMountRecordsOfMountinfo(text) : "";
    std::optional<std::vector<MountEntry>> parsed =
        parseMountTable(std::move(text), MountSelection::DriveCandidates, m_mountinfoPath);
    if (!parsed)
        return {};
    const std::lock_guard lock(m_mutex);
    m_mountinfoSize = size;
    if (m_quick == quick) {
        m_known = true;
        m_diskMounts = std::move(diskMounts);
        m_records = std::move(records);
        m_entries = *parsed;
    }
    return std::move(*parsed);
}

std::optional<std::vector<MountEntry>> DriveCandidateTable::unchangedById() {
    const ListingById listing = recordsById();
    const std::lock_guard lock(m_mutex);
    if (listing.outcome == ListingById::Outcome::Unavailable) {
        // This kernel cannot list mounts by ID (or tells no sources): mountstats from now on.
        m_quick = Quick::Mountstats;
        m_known = false;
        return std::nullopt;
    }
    if (listing.outcome == ListingById::Outcome::Listed && m_known && listing.records == m_records)
        return m_entries;
    return std::nullopt;
}

DriveCandidateTable::ListingById DriveCandidateTable::recordsById() {
    const std::optional<std::vector<std::uint64_t>> ids = listMountIds();
    if (!ids)
        return {ListingById::Outcome::Unavailable, {}};
    const std::lock_guard lock(m_listingMutex);
    std::vector<std::pair<std::uint64_t, bool>> kinds;
    kinds.reserve(ids->size());
    std::vector<ListedMount> disks;
    // A mount gone between the listing and the question: the table is changing,
    // and this look reads mountinfo; what was learnt of the others is kept.
    bool changing = false;
    auto known = m_kinds.begin();
    for (const std::uint64_t id : *ids) {
        while (known != m_kinds.end() && known->first < id)
            ++known;
        bool mayBeDisk = false;
        if (known != m_kinds.end() && known->first == id) {
            mayBeDisk = known->second;
        } else {
            const std::optional<ListedMount> mount = statMount(id, false);
            if (!mount) {
                changing = true;
                continue;
            }
            m_sourcesTold = m_sourcesTold || mount->sourceTold;
            mayBeDisk = listedMountMayBeDisk(*mount);
        }
        kinds.emplace_back(id, mayBeDisk);
        if (mayBeDisk && !changing) {
            std::optional<ListedMount> placed = statMount(id, true);
            if (placed)
                disks.push_back(std::move(*placed));
            changing = !placed;
        }
    }
    m_kinds = std::move(kinds);
    if (!m_sourcesTold)
        return {ListingById::Outcome::Unavailable, {}};
    if (changing)
        return {ListingById::Outcome::Changing, {}};
    return {ListingById::Outcome::Listed, diskMountRecordsOf(disks)};
}

std::optional<std::vector<MountEntry>> DriveCandidateTable::unchangedByMountstats() {
    std::size_t mountstatsSize = 0;
    {
        const std::lock_guard lock(m_mutex);
        mountstatsSize = m_mountstatsSize;
    }
    std::string text;
    if (!readTableText(m_mountstatsPath, text, mountstatsSize))
        return std::nullopt;
    const std::string diskMounts = diskMountsOfMountstats(text);
    std::vector<MountEntry> kept;
    {
        const std::lock_guard lock(m_mutex);
        m_mountstatsSize = text.size();
        if (!m_known || m_quick != Quick::Mountstats || diskMounts != m_diskMounts)
            return std::nullopt;
        kept = m_entries;
    }
    // Without the lock: a stick that hangs must not hold up the other looks.
    if (!eachStillAtItsPoint(kept))
        return std::nullopt;
    return kept;
}

} // namespace volumes::detail
