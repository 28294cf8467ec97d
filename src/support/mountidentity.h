#pragma once

// Which volume is mounted at a drive root, taken when the root is chosen, so
// that every later write can first make sure the same volume is still there
// and not the empty folder a removed stick leaves behind.

#include <cstdint>
#include <optional>
#include <string>

namespace volumes {

struct MountIdentity {
    std::uint64_t device = 0;  // the file system's device number
    std::uint64_t mountId = 0; // the system's number for this mount, never reused where it can be
    std::uint64_t listed = 0;  // the mount table's number for the entry at the root
    bool operator==(const MountIdentity&) const = default;
};

// The identity of the volume mounted at root, an absolute path of a folder
// that the mount table below sysroot lists as a mount point; nothing for
// anything else (relative or empty, missing, or a mere folder).
std::optional<MountIdentity> identifyMount(const std::string& root,
                                           const std::string& sysroot = "/");

// A folder named by the user: the volume it lies on, mount point or not.
std::optional<MountIdentity> identifyFolder(const std::string& folder);

} // namespace volumes
