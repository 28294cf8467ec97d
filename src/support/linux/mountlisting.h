#pragma once

// The kernel's mount listing by ID (listmount and statmount, Linux 6.8 on; the
// mount's source only from a later version): one mount at a time instead of the whole table
// as text.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace volumes::detail {

struct ListedMount {
    std::uint64_t id = 0; // never given to another mount
    unsigned oldId = 0;   // the ID mountinfo shows, which a later mount may get again
    unsigned major = 0;   // of the file system's device
    unsigned minor = 0;
    std::string type;   // without a FUSE subtype
    std::string source; // "" when the mount has none or the kernel does not tell it
    bool sourceTold = false;
    std::string mountPoint; // the rest only when asked for
    std::string root;
};

// The IDs of every mount of the process's namespace, ascending; nothing when
// the kernel cannot list them so.
std::optional<std::vector<std::uint64_t>> listMountIds();

// One mount, with its mount point and root when withPlace; nothing when it is
// gone. The first kernels with the call tell no mount's source.
std::optional<ListedMount> statMount(std::uint64_t id, bool withPlace);

} // namespace volumes::detail
