#pragma once

// The drive search's entries of a mount table (MountSelection::DriveCandidates),
// parsed again only when something they depend on may have changed.

#include "support/linux/mounttable.h"

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace volumes::detail {

// The kernel takes about as long to list mountinfo as to list all of
// mountstats, which leaves out the options and the peer groups. So mountstats
// is read first: when its mounts that may hold a disk's file system are those
// of the last mountinfo read, and each entry kept from it is still the mount
// at its point, nothing the drive search sees has changed. On a table of
// thousands of tmpfs mounts that is the reaction to one more.
class DriveCandidateTable {
public:
    // procSelf: "/proc/self", or a fixture's copy, where a missing mountstats
    // means mountinfo is read every time.
    explicit DriveCandidateTable(const std::string& procSelf);

    // Empty when the table cannot be read. May be called from several threads
    // at once.
    std::vector<MountEntry> entries();

private:
    std::string m_mountinfoPath;
    std::string m_mountstatsPath;

    std::mutex m_mutex; // guards what follows
    bool m_known = false;
    std::string m_diskMounts; // of the mountinfo read last, which gave m_entries
    std::vector<MountEntry> m_entries;
    std::size_t m_mountinfoSize = 64 * 1024; // of the last reads
    std::size_t m_mountstatsSize = 64 * 1024;
};

} // namespace volumes::detail
