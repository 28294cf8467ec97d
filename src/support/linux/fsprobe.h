#pragma once

// What libblkid reads from a file system's superblock.

#include <optional>
#include <string>

namespace volumes::detail {

struct ProbedFileSystem {
    std::string type;    // "vfat", "exfat", "ext4", ...
    std::string version; // "FAT32", "FAT16", ...; "" when the prober gives none
    std::string label;
};

// Probes a device node or an image file; nothing when it cannot be opened (no
// rights) or holds no recognisable file system.
std::optional<ProbedFileSystem> probeFileSystem(const std::string& path);

} // namespace volumes::detail
