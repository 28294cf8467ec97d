/*
 * Walks the mount table once and keeps one drive per block device. Each candidate entry is
 * resolved by its device number, or by its source node if that fails, and the results are cached.
 * The resolved number then decides whether the entry adds a drive or meets one already listed.
 * Drives keep the order in which their devices first appear.
 */
#include "support/linux/mounteddrives.h"

#include <optional>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unordered_map>
#include <utility>

namespace volumes::detail {

namespace {

using DeviceNumber = std::uint64_t;

// Packs both halves without overlap: 8:1 becomes 0x800000001.
DeviceNumber number(unsigned major, unsigned minor) {
    return (DeviceNumber(major) << 32) | minor;
}

bool isFuse(const std::string& type) {
    // fuseblk sits on a real block device (ntfs-3g sticks); the others do not.
    return type == "fuse" || type.rfind("fuse.", 0) == 0 || type == "fusectl";
}

// An empty device records a failed lookup, so it is not tried again.
struct Resolved {
    std::optional<BlockDevice> device;
    unsigned major = 0;
    unsigned minor = 0;
};

} // namespace

bool mayBeDiskFileSystem(const MountEntry& entry) {
    // Tested first, because a FUSE source may begin with "/" and would pass the test below.
    if (isFuse(entry.fsType))
        return false;
    // An anonymous device (tmpfs, proc, overlay, network) unless the source
    // names a device node, as btrfs reports it.
    return entry.major != 0 || (!entry.source.empty() && entry.source.front() == '/');
}

std::vector<MountedDrive> mountedDrives(std::vector<MountEntry> table, const Sysfs& sysfs,
                                        const std::string& prefix) {
    std::vector<MountedDrive> drives;
    std::unordered_map<DeviceNumber, Resolved> byMountDevice;
    std::unordered_map<std::string, Resolved> bySource; // anonymous numbers, per source node
    // Holds indexes, not pointers, since drives may move its elements as it grows.
    std::unordered_map<DeviceNumber, std::size_t> driveOfDevice;

    for (MountEntry& entry : table) {
        if (!mayBeDiskFileSystem(entry))
            continue;
        Resolved* resolved = nullptr;
        if (entry.major != 0) {
            const auto [it, fresh] = byMountDevice.try_emplace(number(entry.major, entry.minor));
            if (fresh) {
                it->second.device = sysfs.byNumber(entry.major, entry.minor);
                it->second.major = entry.major;
                it->second.minor = entry.minor;
            }
            resolved = &it->second;
        }
        // Also reached when the entry has a real number that sysfs does not know.
        if ((!resolved || !resolved->device) && !entry.source.empty() &&
            entry.source.front() == '/') {
            const auto [it, fresh] = bySource.try_emplace(entry.source);
            if (fresh) {
                struct stat info {};
                const std::string node = prefix + entry.source;
                if (::stat(node.c_str(), &info) == 0 && S_ISBLK(info.st_mode)) {
                    // The node's own number replaces the mount's, so an anonymous btrfs mount is
                    // keyed by its disk.
                    it->second.major = ::major(info.st_rdev);
                    it->second.minor = ::minor(info.st_rdev);
                    it->second.device = sysfs.byNumber(it->second.major, it->second.minor);
                }
            }
            resolved = &it->second;
        }
        if (!resolved || !resolved->device)
            continue;

        const DeviceNumber device = number(resolved->major, resolved->minor);
        const auto known = driveOfDevice.find(device);
        if (known != driveOfDevice.end()) {
            // A later mount of the whole file system beats an earlier bind of a folder.
            MountedDrive& drive = drives[known->second];
            // Only the mount entry is swapped; the drive keeps its place and device. Once a whole
            // mount is held, later ones do not replace it.
            if (drive.mount.fsRoot != "/" && entry.fsRoot == "/")
                drive.mount = std::move(entry);
            continue;
        }
        driveOfDevice.emplace(device, drives.size());
        drives.push_back({std::move(entry), *resolved->device, resolved->major, resolved->minor});
    }
    return drives;
}

} // namespace volumes::detail
