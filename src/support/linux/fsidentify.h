#pragma once

// The label and file-system name of a mounted volume, as Windows would show them.

#include "support/linux/mounttable.h"
#include "support/volumes.h"

#include <string>

namespace volumes::detail {

// udev's database first (readable without rights), then the superblock, then
// what the mount table says. hostSource is the mount's source below the system
// root; major:minor the block device that holds the file system.
VolumeInformation identifyVolume(const std::string& sysroot, unsigned major, unsigned minor,
                                 const MountEntry& mount, const std::string& hostSource);

bool isFatType(const std::string& type);

} // namespace volumes::detail
