// Linux backend of the drive and volume services: the mount table names the
// drives, sysfs tells removable from fixed, udev and libblkid give labels.

#include "support/volumes.h"

#include "support/linux/drivecandidates.h"
#include "support/linux/fsidentify.h"
#include "support/linux/fsprobe.h"
#include "support/linux/labeltool.h"
#include "support/linux/mounteddrives.h"
#include "support/linux/mounttable.h"
#include "support/linux/sysfs.h"
#include "support/linux/udevprops.h"

#include <algorithm>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <utility>

namespace volumes {

namespace {

using detail::BlockDevice;
using detail::MountedDrive;
using detail::Sysfs;

// compare() cuts the range at the end of text, so a text shorter than the prefix, such as "lo"
// against "loop", compares unequal instead of throwing.
bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Brings both spellings of a folder to one form before they are compared: "/mnt" and "/mnt/"
// become "/mnt/", and an empty path becomes "/".
std::string withSeparator(std::string path) {
    if (path.empty() || path.back() != '/')
        path.push_back('/');
    return path;
}

// Goes by the name of the whole disk, so a partition gets the type of the disk it lies on. The
// name tests come before the removable flag, because optical drives are flagged removable too and
// would otherwise never be reported as CdRom.
DriveType classify(const BlockDevice& device) {
    const std::string& disk = device.diskName;
    // Loop devices carry images and snaps, never a stick or a disk to format.
    if (startsWith(disk, "loop"))
        return DriveType::Unknown;
    // "zram0" does not begin with "ram", so both prefixes are needed.
    if (startsWith(disk, "ram") || startsWith(disk, "zram"))
        return DriveType::RamDisk;
    if (startsWith(disk, "sr"))
        return DriveType::CdRom;
    return Sysfs::isRemovable(device) ? DriveType::Removable : DriveType::Fixed;
}

// The device number alone cannot tell two mounts of the same device apart; the mount id does.
VolumeIdentity identityOf(const detail::MountEntry& mount) {
    return {static_cast<std::uint64_t>(makedev(mount.major, mount.minor)),
            static_cast<std::uint64_t>(mount.id)};
}

// An empty root or a failing statvfs() gives a default DiskSpace, so callers get no error to
// handle.
DiskSpace measure(const std::string& root) {
    struct statvfs info {};
    if (root.empty() || statvfs(root.c_str(), &info) != 0)
        return {};
    // statvfs() counts blocks in f_frsize units; f_bsize only stands in when that is 0. With a
    // unit of 4096, 1000000 blocks make 4096000000 bytes, which is why the counts are widened to
    // 64 bits before multiplying.
    const std::uint64_t unit = info.f_frsize ? info.f_frsize : info.f_bsize;
    // f_bfree also counts the blocks reserved for root, so the free figure can exceed what an
    // ordinary user may fill.
    return {static_cast<std::uint64_t>(info.f_blocks) * unit,
            static_cast<std::uint64_t>(info.f_bfree) * unit};
}

// Works in two modes, told apart by m_prefix. When it is empty, the running system is meant and
// the kernel may be asked directly about a path. Otherwise all tables and devices are looked up
// below another root folder, and the roots handed in and out carry that prefix.
class LinuxVolumes final : public VolumeService {
public:
    // An empty sysroot and "/" both end up with an empty m_prefix, and so mean the running system.
    explicit LinuxVolumes(const std::string& sysroot)
        : m_sysfs(sysroot.empty() ? "/" : sysroot), m_prefix(withoutSeparator(sysroot)),
          m_candidates(std::make_unique<detail::DriveCandidateTable>(m_prefix + "/proc/self",
                                                                     m_prefix.empty())) {}

    // Gathers only the parts asked for; the list of a part left out stays empty, which spares
    // callers interested in mounted drives the walk over the fixed disks.
    DriveInventory takeInventory(InventoryParts parts) override {
        std::vector<Drive> drives;
        if (includes(parts, InventoryParts::Drives)) {
            for (const MountedDrive& mounted : mountedDrives())
                drives.push_back(describe(mounted));
        }
        std::vector<FixedDrive> fixed;
        if (includes(parts, InventoryParts::FixedDrives)) {
            for (const BlockDevice& device : fixedDevices())
                fixed.push_back({m_prefix + "/dev/" + device.name,
                                 detailsOf(device, m_prefix + "/dev/" + device.name)});
        }
        return DriveInventory(std::move(drives), std::move(fixed));
    }

    std::optional<VolumeIdentity> mountedVolume(const std::string& root) override {
        if (root.empty())
            return std::nullopt;
        if (m_prefix.empty())
            return mountedHere(root);
        // A fixture's table is a file: what it lists last at that point is on top.
        std::optional<VolumeIdentity> found;
        for (const detail::MountEntry& entry : readTable()) {
            // Targets in the table lack the prefix, while root has it: below "/tmp/fix" the target
            // "/media/a" is compared as "/tmp/fix/media/a/". The loop runs on after a match so
            // that the last entry wins.
            if (withSeparator(hostPath(entry.target)) == withSeparator(root))
                found = identityOf(entry);
        }
        return found;
    }

    std::vector<std::string> driveRoots() override {
        return takeInventory(InventoryParts::Drives).roots();
    }

    // A root that the fresh inventory does not contain is reported as NoRootDir, not as Unknown,
    // which stands for loop devices.
    DriveType driveType(const std::string& root) override {
        const DriveInventory inventory = takeInventory(InventoryParts::Drives);
        const Drive* drive = inventory.find(root);
        return drive ? drive->type : DriveType::NoRootDir;
    }

    DiskSpace diskSpace(const std::string& root) override { return measure(root); }

    VolumeInformation volumeInformation(const std::string& root) override {
        if (m_prefix.empty()) {
            // The quick way has three outcomes: a filled result, an empty one when nothing is
            // mounted at root, which is final too, and nothing at all when it cannot tell. Only
            // the last goes on to the full inventory.
            if (const auto quick = volumeAtMountPoint(root))
                return *quick;
        }
        const DriveInventory inventory = takeInventory(InventoryParts::Drives);
        const Drive* drive = inventory.find(root);
        return drive ? drive->volume : VolumeInformation{};
    }

    bool setVolumeLabel(const std::string& root, const std::string& label) override {
        const std::optional<MountedDrive> drive = findMounted(root);
        // Sources without a leading "/", such as "tmpfs" or a network share's "server:/share",
        // have no file or device here that could be labelled.
        if (!drive || !startsWith(drive->mount.source, "/"))
            return false;
        const std::string source = hostPath(drive->mount.source);
        struct stat info {};
        if (stat(source.c_str(), &info) != 0)
            return false;
        if (S_ISREG(info.st_mode)) {
            // An image file is mounted only in a fixture's table, never really.
            std::string type = drive->mount.fsType;
            // What the probe finds in the image takes precedence over the type named in the table,
            // which is used only when the probe finds nothing.
            if (const auto probed = detail::probeFileSystem(source))
                type = probed->type;
            return detail::relabelUnmounted(type, source, label);
        }
        // A mounted disk goes through relabelDevice() and the disk service.
        return false;
    }

    // Gives the device name, such as "sdb1", only for a real block device mounted on the running
    // system; an empty string means that this way of relabelling does not apply.
    std::string relabelDevice(const std::string& root) override {
        const std::optional<MountedDrive> drive = findMounted(root);
        if (!m_prefix.empty() || !drive || !startsWith(drive->mount.source, "/"))
            return {};
        struct stat info {};
        if (stat(drive->mount.source.c_str(), &info) != 0 || !S_ISBLK(info.st_mode))
            return {};
        return drive->device.name;
    }

    std::vector<std::string> fixedDrives() override {
        std::vector<std::string> drives;
        for (const BlockDevice& device : fixedDevices())
            drives.push_back(m_prefix + "/dev/" + device.name);
        return drives;
    }

    // Expects the path in the form fixedDrives() returns: "/dev/sda2" is cut to "sda2" and looked
    // up in sysfs. A path outside the device folder or an unknown name gives default details.
    FixedDriveDetails fixedDriveDetails(const std::string& drive) override {
        const std::string devices = m_prefix + "/dev/";
        if (!startsWith(drive, devices))
            return {};
        const std::optional<BlockDevice> device = m_sysfs.byName(drive.substr(devices.size()));
        if (!device)
            return {};
        return detailsOf(*device, drive);
    }

private:
    FixedDriveDetails detailsOf(const BlockDevice& device, const std::string& node) const {
        FixedDriveDetails details;
        details.sizeBytes = Sysfs::sizeBytes(device);
        details.model = Sysfs::diskModel(device);
        // The number the node has now, which is what the formatter opens.
        struct stat info {};
        // Anything but a block device at the node, such as a plain file below another system root,
        // leaves deviceNumber at its default.
        if (stat(node.c_str(), &info) == 0 && S_ISBLK(info.st_mode))
            details.deviceNumber = static_cast<std::uint64_t>(info.st_rdev);
        // The serial number is a property of the whole disk, so udev is asked with the disk's
        // number even when device is a partition.
        if (const auto disk = Sysfs::diskNumber(device)) {
            const detail::UdevProperties udev = detail::udevProperties(
                m_prefix.empty() ? "/" : m_prefix, disk->first, disk->second);
            // The order is the preference: the short form comes first, because ID_SERIAL often
            // contains the model as well. An empty value counts as missing and lets the next key
            // have its turn.
            for (const char* key : {"ID_SERIAL_SHORT", "ID_SERIAL"}) {
                if (const auto it = udev.find(key); it != udev.end() && !it->second.empty()) {
                    details.serial = it->second;
                    break;
                }
            }
        }
        return details;
    }

    std::string hostPath(const std::string& path) const { return m_prefix + path; }

    std::vector<detail::MountEntry> readTable() const {
        return detail::readMountTable(hostPath("/proc/self/mountinfo"));
    }

    // Roots follow the mount table's order; a device mounted twice counts once.
    // The devices are looked up every time: a stick pulled before it is
    // unmounted leaves sysfs at once, the mount table only later.
    std::vector<MountedDrive> mountedDrives() const {
        return detail::mountedDrives(m_candidates->entries(), m_sysfs, m_prefix);
    }

    std::optional<MountedDrive> findMounted(const std::string& root) const {
        if (root.empty())
            return std::nullopt;
        const std::string wanted = withSeparator(root);
        for (MountedDrive& drive : mountedDrives()) {
            // Moving out of the list is fine here, since the list is a temporary and the loop ends
            // with this return.
            if (withSeparator(hostPath(drive.mount.target)) == wanted)
                return std::move(drive);
        }
        return std::nullopt;
    }

    // The order of the steps matters: the space is measured at the root set before it, and
    // diskVolume is derived from the type.
    Drive describe(const MountedDrive& mounted) const {
        Drive drive;
        drive.root = withSeparator(hostPath(mounted.mount.target));
        drive.type = classify(mounted.device);
        drive.space = measure(drive.root);
        drive.volume =
            detail::identifyVolume(m_prefix.empty() ? "/" : m_prefix, mounted.major, mounted.minor,
                                   mounted.mount, hostPath(mounted.mount.source));
        drive.identity = identityOf(mounted.mount);
        drive.diskVolume = drive.type != DriveType::Unknown && drive.type != DriveType::RamDisk;
        return drive;
    }

    // The mount at root on this machine, asked of the kernel for that path.
    static std::optional<struct statx> mountRoot(const std::string& root) {
        // AT_NO_AUTOMOUNT keeps the query from triggering a mount at that path, and
        // AT_STATX_DONT_SYNC accepts cached attributes, so that a slow network file system need
        // not be contacted.
        struct statx info {};
        if (root.empty() || ::statx(AT_FDCWD, root.c_str(), AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC,
                                    STATX_MNT_ID | STATX_BASIC_STATS, &info) != 0)
            return std::nullopt;
        // The mask tells whether the attribute is supported at all. Where it is not, a cleared bit
        // proves nothing, and the path is accepted.
        const bool knowsMountRoot = (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0;
        if (knowsMountRoot && (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) == 0)
            return std::nullopt; // a folder inside another file system
        return info;
    }

    static std::optional<VolumeIdentity> mountedHere(const std::string& root) {
        const auto info = mountRoot(root);
        if (!info)
            return std::nullopt;
        // The same pair as identityOf() builds from a table entry. The mount id is 0 when the
        // kernel did not fill it in, as the returned mask tells.
        return VolumeIdentity{
            static_cast<std::uint64_t>(makedev(info->stx_dev_major, info->stx_dev_minor)),
            (info->stx_mask & STATX_MNT_ID) ? info->stx_mnt_id : 0};
    }

    // One volume without reading the mount table: the kernel names its device
    // and udev knows the file system. Nothing when either is missing.
    std::optional<VolumeInformation> volumeAtMountPoint(const std::string& root) const {
        const auto info = mountRoot(root);
        if (!info)
            return VolumeInformation{}; // no volume there at all
        // File systems without a block device of their own, such as tmpfs, have a device number
        // that sysfs does not list among block devices; the caller then takes the inventory.
        const std::optional<BlockDevice> device =
            m_sysfs.byNumber(info->stx_dev_major, info->stx_dev_minor);
        if (!device)
            return std::nullopt;
        // Only the source is filled in, as the mount table has not been read. If the file system
        // remains unnamed, the result is dropped below in favour of the inventory, whose entries
        // come with the table's data.
        detail::MountEntry mount;
        mount.source = "/dev/" + device->name;
        const VolumeInformation volume = detail::identifyVolume(
            "/", info->stx_dev_major, info->stx_dev_minor, mount, mount.source);
        if (volume.fileSystem.empty())
            return std::nullopt;
        return volume;
    }

    // Lists the partitions of a disk in place of the disk, and the disk itself only when it has
    // none: sda with sda1 and sda2 gives those two, an unpartitioned sdb gives sdb.
    std::vector<BlockDevice> fixedDevices() const {
        std::vector<BlockDevice> devices;
        for (const BlockDevice& disk : m_sysfs.disks()) {
            if (!isFixedDisk(disk))
                continue;
            std::vector<BlockDevice> partitions = m_sysfs.partitionsOf(disk);
            if (partitions.empty())
                devices.push_back(disk);
            for (BlockDevice& partition : partitions)
                devices.push_back(std::move(partition));
        }
        // Sorted across all disks, so the result does not depend on the order in which sysfs lists
        // them.
        std::sort(devices.begin(), devices.end(), [](const BlockDevice& a, const BlockDevice& b) {
            return detail::naturalLess(a.name, b.name);
        });
        return devices;
    }

    // A disk the wizard may offer: real hardware that is not removable.
    static bool isFixedDisk(const BlockDevice& disk) {
        // A size of 0 means there is no medium or capacity to work on, so such a device is left
        // out.
        return !Sysfs::isVirtualOrMemoryCard(disk) && classify(disk) == DriveType::Fixed &&
               Sysfs::sizeBytes(disk) > 0;
    }

    // Turns "/" into an empty string and "/tmp/fix//" into "/tmp/fix", so that appending an
    // absolute path yields exactly one separator between the two.
    static std::string withoutSeparator(std::string path) {
        while (!path.empty() && path.back() == '/')
            path.pop_back();
        return path;
    }

    Sysfs m_sysfs;
    std::string m_prefix; // the system root without its trailing "/"; empty for "/"
    // Must stay declared after m_prefix: the constructor builds it from m_prefix, and members are
    // initialised in the order of their declaration.
    std::unique_ptr<detail::DriveCandidateTable> m_candidates;
};

} // namespace

std::unique_ptr<VolumeService> makePlatformVolumes(const std::string& sysroot) {
    return std::make_unique<LinuxVolumes>(sysroot);
}

} // namespace volumes
