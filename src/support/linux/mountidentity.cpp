#include "support/mountidentity.h"

#include <fcntl.h>
#include <libmount/libmount.h>
#include <memory>
#include <sys/stat.h>
#include <sys/sysmacros.h>

// Newer kernels number mounts without ever reusing a number; the older
// number comes back as soon as a mount is gone.
#ifndef STATX_MNT_ID_UNIQUE
#define STATX_MNT_ID_UNIQUE 0x00004000U
#endif

namespace volumes {

namespace {

struct TableUnref {
    void operator()(libmnt_table* table) const { mnt_unref_table(table); }
};
struct IterFree {
    void operator()(libmnt_iter* iter) const { mnt_free_iter(iter); }
};

struct FolderStat {
    std::uint64_t device = 0;
    std::uint64_t mountId = 0;     // as the mount table lists it; 0 where the kernel does not tell
    std::uint64_t uniqueMount = 0; // never reused; 0 where the kernel does not tell
};

std::optional<FolderStat> statFolder(const std::string& path) {
    if (path.empty() || path.front() != '/') {
        return std::nullopt;
    }
    struct statx info {};
    if (::statx(AT_FDCWD, path.c_str(), AT_NO_AUTOMOUNT, STATX_TYPE | STATX_MNT_ID, &info) != 0 ||
        !S_ISDIR(info.stx_mode)) {
        return std::nullopt;
    }
    FolderStat folder;
    folder.device = makedev(info.stx_dev_major, info.stx_dev_minor);
    if (info.stx_mask & STATX_MNT_ID) {
        folder.mountId = info.stx_mnt_id;
    }
    struct statx unique {};
    if (::statx(AT_FDCWD, path.c_str(), AT_NO_AUTOMOUNT, STATX_MNT_ID_UNIQUE, &unique) == 0 &&
        (unique.stx_mask & STATX_MNT_ID_UNIQUE)) {
        folder.uniqueMount = unique.stx_mnt_id;
    }
    return folder;
}

std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

// The mount table's entry that is on top at mountPoint: with the system's own
// table the one the kernel named, in a fixture table the last one listed.
std::optional<std::uint64_t> listedMount(const std::string& table, const std::string& mountPoint,
                                         std::uint64_t kernelId) {
    std::unique_ptr<libmnt_table, TableUnref> entries(mnt_new_table());
    std::unique_ptr<libmnt_iter, IterFree> iter(mnt_new_iter(MNT_ITER_BACKWARD));
    if (!entries || !iter || mnt_table_parse_file(entries.get(), table.c_str()) != 0) {
        return std::nullopt;
    }
    libmnt_fs* fs = nullptr;
    while (mnt_table_next_fs(entries.get(), iter.get(), &fs) == 0) {
        const char* target = mnt_fs_get_target(fs);
        if (target == nullptr || withoutTrailingSlashes(target) != mountPoint) {
            continue;
        }
        const auto id = std::uint64_t(mnt_fs_get_id(fs));
        if (kernelId == 0 || id == kernelId) {
            return id;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<MountIdentity> identifyMount(const std::string& root, const std::string& sysroot) {
    const std::optional<FolderStat> folder = statFolder(root);
    if (!folder) {
        return std::nullopt;
    }
    const std::string prefix = withoutTrailingSlashes(sysroot.empty() ? "/" : sysroot);
    const bool ownTable = prefix == "/";
    std::string mountPoint = withoutTrailingSlashes(root);
    if (!ownTable) {
        // A fixture root lies below the fixture; its table names the part after it.
        if (mountPoint.compare(0, prefix.size() + 1, prefix + "/") != 0) {
            return std::nullopt;
        }
        mountPoint = withoutTrailingSlashes(mountPoint.substr(prefix.size()));
    }
    const std::optional<std::uint64_t> listed =
        listedMount((ownTable ? std::string() : prefix) + "/proc/self/mountinfo", mountPoint,
                    ownTable ? folder->mountId : 0);
    if (!listed) {
        return std::nullopt;
    }
    return MountIdentity{folder->device,
                         folder->uniqueMount ? folder->uniqueMount : folder->mountId, *listed};
}

std::optional<MountIdentity> identifyFolder(const std::string& folder) {
    const std::optional<FolderStat> stat = statFolder(folder);
    if (!stat) {
        return std::nullopt;
    }
    return MountIdentity{stat->device, stat->uniqueMount ? stat->uniqueMount : stat->mountId, 0};
}

} // namespace volumes
