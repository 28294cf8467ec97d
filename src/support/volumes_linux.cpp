// Linux backend of the drive and volume services: the mount table names the
// drives, sysfs tells removable from fixed, udev and libblkid give labels.

#include "support/volumes.h"

#include "support/linux/fsprobe.h"
#include "support/linux/labeltool.h"
#include "support/linux/mounttable.h"
#include "support/linux/sysfs.h"
#include "support/linux/udevprops.h"
#include "support/linux/udiskslabel.h"

#include <algorithm>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <utility>

namespace volumes {

namespace {

using detail::BlockDevice;
using detail::MountEntry;
using detail::Sysfs;

struct Drive {
    std::string root;
    MountEntry mount;
    BlockDevice device;
    unsigned major = 0;
    unsigned minor = 0;
};

struct RawFileSystem {
    std::string type;
    std::string version;
    std::string label;
};

// A text shorter than the prefix compares unequal instead of failing, and an empty prefix matches
// everything.
bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool isFat(const std::string& type) {
    return type == "vfat" || type == "msdos" || type == "fat";
}

std::string windowsFileSystemName(const std::string& type, const std::string& version) {
    if (isFat(type))
        return version == "FAT32" ? "FAT32" : "FAT";
    if (type == "exfat")
        return "exFAT";
    if (type == "ntfs" || type == "ntfs3")
        return "NTFS";
    return type;
}

// An empty path becomes "/" here. Comparisons pass both sides through this, so "/media/a" and
// "/media/a/" count as the same root.
std::string withSeparator(std::string path) {
    if (path.empty() || path.back() != '/')
        path.push_back('/');
    return path;
}

class LinuxVolumes final : public VolumeService {
public:
    // prefix_ loses its trailing slashes so that absolute paths can be appended: "/tmp/tree/"
    // becomes "/tmp/tree" and "/" becomes empty. An empty prefix_ also serves as the sign that the
    // real machine is being asked, which enables the direct kernel queries.
    explicit LinuxVolumes(const std::string& sysroot) : sysfs_(sysroot.empty() ? "/" : sysroot) {
        prefix_ = sysroot;
        while (!prefix_.empty() && prefix_.back() == '/')
            prefix_.pop_back();
    }

    std::vector<std::string> driveRoots() override {
        std::vector<std::string> roots;
        for (const Drive& drive : drives())
            roots.push_back(drive.root);
        return roots;
    }

    DriveType driveType(const std::string& root) override {
        const std::optional<Drive> drive = findDrive(root);
        if (!drive)
            return DriveType::NoRootDir;
        return classify(drive->device);
    }

    DiskSpace diskSpace(const std::string& root) override {
        struct statvfs info {};
        if (root.empty() || statvfs(root.c_str(), &info) != 0)
            return {};
        const std::uint64_t unit = info.f_frsize ? info.f_frsize : info.f_bsize;
        return {static_cast<std::uint64_t>(info.f_blocks) * unit,
                static_cast<std::uint64_t>(info.f_bfree) * unit};
    }

    VolumeInformation volumeInformation(const std::string& root) override {
        const std::optional<Drive> drive = findDrive(root);
        if (!drive)
            return {};
        const RawFileSystem fileSystem = identify(*drive);
        return {fileSystem.label, windowsFileSystemName(fileSystem.type, fileSystem.version)};
    }

    bool setVolumeLabel(const std::string& root, const std::string& label) override {
        const std::optional<Drive> drive = findDrive(root);
        if (!drive || !startsWith(drive->mount.source, "/"))
            return false;
        const std::string source = hostPath(drive->mount.source);
        struct stat info {};
        if (stat(source.c_str(), &info) != 0)
            return false;
        if (S_ISREG(info.st_mode)) {
            // An image file is mounted only in a fixture's table, never really.
            std::string type = drive->mount.fsType;
            if (const auto probed = detail::probeFileSystem(source))
                type = probed->type;
            return detail::relabelUnmounted(type, source, label);
        }
        if (S_ISBLK(info.st_mode) && prefix_.empty() && detail::udisksReachable())
            return detail::relabelThroughUdisks(drive->device.name, label);
        return false;
    }

    std::vector<std::string> fixedDrives() override {
        std::vector<std::string> names;
        for (const BlockDevice& disk : sysfs_.disks()) {
            if (!isFixedDisk(disk))
                continue;
            const std::vector<BlockDevice> partitions = sysfs_.partitionsOf(disk);
            if (partitions.empty()) {
                names.push_back(disk.name);
                continue;
            }
            for (const BlockDevice& partition : partitions)
                names.push_back(partition.name);
        }
        std::sort(names.begin(), names.end(), detail::naturalLess);
        std::vector<std::string> drives;
        for (const std::string& name : names)
            drives.push_back(prefix_ + "/dev/" + name);
        return drives;
    }

    FixedDriveDetails fixedDriveDetails(const std::string& drive) override {
        const std::string devices = prefix_ + "/dev/";
        if (!startsWith(drive, devices))
            return {};
        // Cuts the folder off the front, so "/dev/sdc1" is looked up as "sdc1".
        const std::optional<BlockDevice> device = sysfs_.byName(drive.substr(devices.size()));
        if (!device)
            return {};
        return {Sysfs::sizeBytes(*device), Sysfs::diskModel(*device)};
    }

private:
    // Turns a path as the mount table writes it into one that can be opened here: below
    // "/tmp/tree", "/media/a" becomes "/tmp/tree/media/a". On the real machine it changes nothing.
    std::string hostPath(const std::string& path) const { return prefix_ + path; }

    // Roots follow the mount table's order; a device mounted twice counts once,
    // at its first mount point.
    std::vector<Drive> drives() const {
        std::vector<Drive> result;
        std::set<std::pair<unsigned, unsigned>> seen;
        for (MountEntry& mount : detail::readMountTable(hostPath("/proc/self/mountinfo"))) {
            std::optional<Drive> drive = backingDrive(std::move(mount));
            if (drive && seen.insert({drive->major, drive->minor}).second)
                result.push_back(std::move(*drive));
        }
        return result;
    }

    std::optional<Drive> backingDrive(MountEntry mount) const {
        unsigned major = mount.major;
        unsigned minor = mount.minor;
        std::optional<BlockDevice> device = sysfs_.byNumber(major, minor);
        if (!device && startsWith(mount.source, "/")) {
            // btrfs and the like report an anonymous number; the source node still names the disk.
            struct stat info {};
            if (stat(hostPath(mount.source).c_str(), &info) == 0 && S_ISBLK(info.st_mode)) {
                major = ::major(info.st_rdev);
                minor = ::minor(info.st_rdev);
                device = sysfs_.byNumber(major, minor);
            }
        }
        if (!device)
            return std::nullopt;
        Drive drive;
        drive.root = withSeparator(hostPath(mount.target));
        drive.mount = std::move(mount);
        drive.device = std::move(*device);
        drive.major = major;
        drive.minor = minor;
        return drive;
    }

    std::optional<Drive> findDrive(const std::string& root) const {
        if (root.empty())
            return std::nullopt;
        const std::string wanted = withSeparator(root);
        for (Drive& drive : drives()) {
            if (drive.root == wanted)
                return std::move(drive);
        }
        return std::nullopt;
    }

    // udev's database first (readable without rights), then the superblock, then
    // what the mount table says.
    RawFileSystem identify(const Drive& drive) const {
        RawFileSystem result;
        const detail::UdevProperties udev =
            detail::udevProperties(prefix_.empty() ? "/" : prefix_, drive.major, drive.minor);
        const auto property = [&udev](const char* name) {
            const auto it = udev.find(name);
            return it == udev.end() ? std::string() : it->second;
        };
        result.type = property("ID_FS_TYPE");
        if (!result.type.empty()) {
            result.version = property("ID_FS_VERSION");
            result.label = udev.count("ID_FS_LABEL_ENC")
                               ? detail::decodeUdevEscapes(property("ID_FS_LABEL_ENC"))
                               : property("ID_FS_LABEL");
            if (isFat(result.type) && result.version.empty()) {
                if (const auto probed = probeSource(drive))
                    result.version = probed->version;
            }
            return result;
        }
        if (const auto probed = probeSource(drive))
            return {probed->type, probed->version, probed->label};
        result.type = drive.mount.fsType;
        return result;
    }

    std::optional<detail::ProbedFileSystem> probeSource(const Drive& drive) const {
        if (!startsWith(drive.mount.source, "/"))
            return std::nullopt;
        return detail::probeFileSystem(hostPath(drive.mount.source));
    }

    static DriveType classify(const BlockDevice& device) {
        const std::string& disk = device.diskName;
        // Loop devices carry images and snaps, never a stick or a disk to format.
        if (startsWith(disk, "loop"))
            return DriveType::Unknown;
        if (startsWith(disk, "ram") || startsWith(disk, "zram"))
            return DriveType::RamDisk;
        if (startsWith(disk, "sr"))
            return DriveType::CdRom;
        return Sysfs::isRemovable(device) ? DriveType::Removable : DriveType::Fixed;
    }

    static bool isFixedDisk(const BlockDevice& disk) {
        return classify(disk) == DriveType::Fixed && Sysfs::sizeBytes(disk) > 0;
    }

    Sysfs sysfs_;
    std::string prefix_; // the system root without its trailing "/"; empty for "/"
};

} // namespace

std::unique_ptr<VolumeService> makePlatformVolumes(const std::string& sysroot) {
    return std::make_unique<LinuxVolumes>(sysroot);
}

} // namespace volumes
