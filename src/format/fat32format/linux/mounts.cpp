/*
 * Reads the mount and swap tables through libmount, tells removable mount points from system ones,
 * and unmounts a given list. Mounts are returned in table order, and unmountAll depends on that
 * order when it goes backwards.
 */
#include "format/fat32format/common/fat32format.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>

#include <libmount/libmount.h>
#include <sys/mount.h>
#include <sys/stat.h>

namespace fat32format {

namespace {

// Tables are reference counted; dropping the one reference held here frees the table.
struct TableDeleter {
    void operator()(libmnt_table* table) const { mnt_unref_table(table); }
};
struct IterDeleter {
    void operator()(libmnt_iter* iter) const { mnt_free_iter(iter); }
};
using Table = std::unique_ptr<libmnt_table, TableDeleter>;
using Iter = std::unique_ptr<libmnt_iter, IterDeleter>;

// Accepts null because an entry may have no source path. A source such as "proc" names no block
// device and gives nullopt, while a symbolic link to a node is followed to its number.
std::optional<dev_t> blockDeviceAt(const char* path) {
    struct stat st {};
    if (path == nullptr || stat(path, &st) != 0 || !S_ISBLK(st.st_mode)) {
        return std::nullopt;
    }
    return st.st_rdev;
}

// The loop ends at the first nonzero result, whether end of table or error. Entries belong to the
// table, so visit must copy what it keeps.
template <typename Visit> void forEachEntry(libmnt_table* table, Visit visit) {
    const Iter iter(mnt_new_iter(MNT_ITER_FORWARD));
    if (!table || !iter) {
        return;
    }
    libmnt_fs* entry = nullptr;
    while (mnt_table_next_fs(table, iter.get(), &entry) == 0) {
        visit(entry);
    }
}

} // namespace

std::vector<Mount> currentMounts() {
    std::vector<Mount> mounts;
    const Table table(mnt_new_table_from_file("/proc/self/mountinfo"));
    forEachEntry(table.get(), [&](libmnt_fs* entry) {
        Mount mount;
        if (const dev_t device = mnt_fs_get_devno(entry); device != 0) {
            mount.devices.insert(device);
        }
        // Some filesystems (btrfs) show an anonymous number; their source
        // node still names the disk.
        if (std::optional<dev_t> source = blockDeviceAt(mnt_fs_get_srcpath(entry))) {
            mount.devices.insert(*source);
        }
        if (const char* target = mnt_fs_get_target(entry)) {
            mount.target = target;
        }
        mounts.push_back(std::move(mount));
    });
    return mounts;
}

std::set<dev_t> swapDevices() {
    std::set<dev_t> devices;
    const Table table(mnt_new_table());
    if (!table || mnt_table_parse_swaps(table.get(), "/proc/swaps") != 0) {
        return devices;
    }
    forEachEntry(table.get(), [&](libmnt_fs* entry) {
        if (std::optional<dev_t> device = blockDeviceAt(mnt_fs_get_source(entry))) {
            devices.insert(*device);
        }
    });
    return devices;
}

bool isRemovableMountPoint(const std::string& target) {
    static constexpr std::array<std::string_view, 3> kRemovable = {"/media", "/run/media", "/mnt"};
    for (const std::string_view base : kRemovable) {
        // The character after the prefix must be a slash or the end: "/mnt" and "/mnt/usb" match,
        // "/mnt2" does not.
        if (target.compare(0, base.size(), base) == 0 &&
            (target.size() == base.size() || target[base.size()] == '/')) {
            return true;
        }
    }
    return false;
}

bool unmountAll(const std::vector<Mount>& mounts, std::string& error) {
    // Later mounts may lie inside earlier ones, which would stay busy if taken first. After a
    // failure, those already unmounted stay so.
    for (auto it = mounts.rbegin(); it != mounts.rend(); ++it) {
        if (umount2(it->target.c_str(), UMOUNT_NOFOLLOW) != 0) {
            error = it->target + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

} // namespace fat32format
