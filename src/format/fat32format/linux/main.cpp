#include "format/fat32format/common/fat32format.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fat32format {

namespace {

constexpr const char* kMkfsFat = "/usr/sbin/mkfs.fat";

struct Target {
    std::string path; // absolute, symlinks resolved
    bool blockDevice = false;
    std::set<dev_t> devices; // the node itself, or the loop devices over an image
    int sectorSize = 512;
    std::string unusable; // non-empty: why mkfs.fat could not format it
};

// What formatting the target means for this system.
struct MountCheck {
    std::string refusal; // non-empty: why the target must not be formatted
    std::vector<Mount> ownMounts;
};

int fail(const std::string& message) {
    std::cerr << "fat32format: " << message << '\n';
    return EXIT_FAILURE;
}

std::optional<Target> openTarget(const std::string& device, std::string& error) {
    char resolved[PATH_MAX];
    if (realpath(device.c_str(), resolved) == nullptr) {
        error = device + ": no such device or file";
        return std::nullopt;
    }
    Target target;
    target.path = resolved;
    struct stat st {};
    if (stat(target.path.c_str(), &st) != 0) {
        error = target.path + ": cannot be read";
        return std::nullopt;
    }
    if (S_ISBLK(st.st_mode)) {
        target.blockDevice = true;
        target.devices.insert(st.st_rdev);
    } else if (S_ISREG(st.st_mode)) {
        target.devices = loopDevicesBackedBy(target.path);
    } else {
        error = target.path + ": neither a block device nor an image file";
        return std::nullopt;
    }
    // What mkfs.fat would refuse is found now, while every mount still stands.
    const int fd = open(target.path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        target.unusable = target.path + " cannot be written (" + std::strerror(errno) + ")";
        return target;
    }
    if (target.blockDevice) {
        target.sectorSize = logicalSectorSize(fd);
        if (isReadOnly(fd)) {
            target.unusable = target.path + " cannot be written (read-only device)";
            close(fd);
            return target;
        }
    }
    if ((target.blockDevice && hasPartitions(st.st_rdev)) ||
        partitionTableOnMedium(fd, target.sectorSize)) {
        target.unusable =
            target.path + " is a whole disk with a partition table; format one of its partitions";
    }
    close(fd);
    return target;
}

MountCheck checkMounts(const Target& target) {
    MountCheck check;
    if (!target.unusable.empty()) {
        check.refusal = target.unusable;
        return check;
    }
    if (target.devices.empty()) {
        return check;
    }
    // The whole disk counts, with everything stacked on or under it: nothing
    // beside a system filesystem is formatted, not even another partition.
    const std::set<dev_t> related = connectedDevices(target.devices);
    const std::set<dev_t> destroyed = devicesOnTop(target.devices);
    const auto touches = [](const std::set<dev_t>& devices, const std::set<dev_t>& set) {
        for (dev_t device : devices) {
            if (set.count(device) != 0) {
                return true;
            }
        }
        return false;
    };
    for (const Mount& mount : currentMounts()) {
        if (!touches(mount.devices, related)) {
            continue;
        }
        if (!isRemovableMountPoint(mount.target)) {
            check.refusal = target.path + " holds the system filesystem " + mount.target;
            return check;
        }
        if (touches(mount.devices, destroyed)) {
            check.ownMounts.push_back(mount);
        }
    }
    if (touches(swapDevices(), related)) {
        check.refusal = target.path + " holds the system filesystem [SWAP]";
    } else if (inStack(related)) {
        check.refusal = target.path + " is part of an active device-mapper, RAID or LVM stack";
    }
    return check;
}

int run(const std::vector<std::string>& args) {
    std::string error;
    const std::optional<Arguments> arguments = parseArguments(args, error);
    if (!arguments) {
        std::cerr << "fat32format: " << error << "\nusage: fat32format -cN DEVICE\n";
        return 2;
    }
    std::optional<Target> target = openTarget(arguments->device, error);
    if (!target) {
        return fail(error);
    }
    MountCheck check = checkMounts(*target);
    if (!check.refusal.empty()) {
        return fail(check.refusal + "; not formatted");
    }

    // Clusters keep their size in bytes whatever the sector size is.
    const int clusterBytes = arguments->sectorsPerCluster * 512;
    const int sectorsPerCluster = std::max(1, clusterBytes / target->sectorSize);
    // The plan and the question go to stderr: stdout carries only mkfs.fat's
    // report and the closing "Done", so no device name can fake success.
    std::cerr << "Device: " << target->path
              << (target->blockDevice ? " (block device, " : " (image file, ") << target->sectorSize
              << "-byte sectors)\n"
              << "Format as FAT32 with " << sectorsPerCluster << " sectors per cluster ("
              << sectorsPerCluster * target->sectorSize << " bytes).\n";
    for (const Mount& mount : check.ownMounts) {
        std::cerr << "Unmount " << mount.target << '\n';
    }
    std::cerr << "ALL DATA ON " << target->path << " WILL BE LOST.\n";
    if (!userConfirms()) {
        std::cerr << "\nNot formatted.\n";
        return EXIT_FAILURE;
    }

    // The disk and its mounts may have changed while the question was open.
    target = openTarget(arguments->device, error);
    if (!target) {
        return fail(error);
    }
    check = checkMounts(*target);
    if (!check.refusal.empty()) {
        return fail(check.refusal + "; not formatted");
    }
    if (!unmountAll(check.ownMounts, error)) {
        return fail("cannot unmount " + error);
    }
    if (!runProgram(
            {kMkfsFat, "-F", "32", "-s", std::to_string(sectorsPerCluster), target->path})) {
        return fail("mkfs.fat failed; " + target->path + " is not formatted");
    }
    std::cout << "Done\n";
    return EXIT_SUCCESS;
}

} // namespace

} // namespace fat32format

int main(int argc, char** argv) {
    return fat32format::run(std::vector<std::string>(argv + 1, argv + argc));
}
