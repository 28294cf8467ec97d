#pragma once

// The drive search's entries of a mount table (MountSelection::DriveCandidates),
// parsed again only when something they depend on may have changed.

#include "support/linux/mounttable.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace volumes::detail {

// Generating mountinfo is most of a look's cost on a large table. So a cheaper
// listing is asked first: the kernel's listing by ID where it has one (each
// mount's kind asked once, then only the mounts that may hold a disk), else
// mountstats, which leaves out the options and peer groups. When its mounts
// that may hold a disk's file system are those of the last mountinfo read,
// nothing the drive search sees has changed. On a table of thousands of tmpfs
// mounts that is the reaction to one more. The first look reads mountinfo
// alone; the second asks the kind of every mount once.
class DriveCandidateTable {
public:
    // procSelf: "/proc/self", or a fixture's copy, where a missing mountstats
    // means mountinfo is read every time. ownNamespace: whether that is this
    // process's table, which the listing by ID tells of.
    DriveCandidateTable(const std::string& procSelf, bool ownNamespace);

    // Empty when the table cannot be read. May be called from several threads
    // at once.
    std::vector<MountEntry> entries();

private:
    enum class Quick { ById, Mountstats };
    struct ListingById {
        enum class Outcome { Listed, Changing, Unavailable } outcome;
        std::string records; // when Listed
    };
    // The entries kept, when nothing they depend on has changed since.
    std::optional<std::vector<MountEntry>> unchangedById();
    std::optional<std::vector<MountEntry>> unchangedByMountstats();
    ListingById recordsById();

    std::string m_mountinfoPath;
    std::string m_mountstatsPath;

    std::mutex m_mutex; // guards what follows
    Quick m_quick;
    bool m_known = false;
    // Of the mountinfo read last, which gave m_entries.
    std::string m_diskMounts;
    std::string m_records;
    std::vector<MountEntry> m_entries;
    std::size_t m_mountinfoSize = 64 * 1024; // of the last reads
    std::size_t m_mountstatsSize = 64 * 1024;

    // Per mount ID, ascending: whether that mount may hold a disk. One mount's
    // kind never changes; it is asked once.
    std::mutex m_listingMutex;
    std::vector<std::pair<std::uint64_t, bool>> m_kinds;
    bool m_sourcesTold = false;
};

} // namespace volumes::detail
