#pragma once

// The mount table as the kernel lists it in mountinfo.

#include <string>
#include <vector>

namespace volumes::detail {

struct MountEntry {
    std::string source; // device node, image file or a pseudo name such as "tmpfs"
    std::string target; // mount point, escapes decoded
    std::string fsType;
    std::string fsRoot; // the folder of the file system mounted there; "/" unless a bind
    int id = 0;         // the mount's ID
    unsigned major = 0; // the device the kernel reports for the mount
    unsigned minor = 0;
};

// In table order; empty when the file cannot be read.
std::vector<MountEntry> readMountTable(const std::string& mountinfoPath);

} // namespace volumes::detail
