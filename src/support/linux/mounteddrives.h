#pragma once

// The mount table reduced to the volumes on block devices: one per device, at
// the mount point that shows the whole file system.

#include "support/linux/mounttable.h"
#include "support/linux/sysfs.h"

#include <string>
#include <vector>

namespace volumes::detail {

struct MountedDrive {
    MountEntry mount;   // the entry whose mount point is the drive's root
    BlockDevice device; // the block device that holds the file system
    unsigned major = 0; // of that device; differs from the mount's for btrfs and the like
    unsigned minor = 0;
};

// Entries that cannot be a disk's file system (no device, FUSE) are passed over
// before sysfs is asked; each device is resolved once, however often it is
// mounted. Cost is linear in the entries plus the distinct devices.
// prefix is the system root without its trailing "/" ("" for "/").
std::vector<MountedDrive> mountedDrives(std::vector<MountEntry> table, const Sysfs& sysfs,
                                        const std::string& prefix);

// Whether a mount entry can hold a disk's file system at all, judged from the
// entry alone.
bool mayBeDiskFileSystem(const MountEntry& entry);

} // namespace volumes::detail
