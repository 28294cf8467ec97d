#include "format/fat32format/common/exitstatus.h"
#include "format/fat32format/common/fat32format.h"
#include "format/fat32format/linux/descriptorsink.h"
#include "format/fat32format/linux/target.h"
#include "format/fat32layout/fat32layout.h"
#include "format/fat32layout/fat32writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <random>

namespace fat32format {

namespace {

// What formatting the target means for this system now.
struct MountCheck {
    std::string refusal; // non-empty: why the target must not be formatted
    std::vector<Mount> ownMounts;
};

int fail(const std::string& message, int status = NotFormatted) {
    std::cerr << "fat32format: " << message << '\n';
    return status;
}

bool touches(const std::set<dev_t>& devices, const std::set<dev_t>& set) {
    return std::any_of(devices.begin(), devices.end(),
                       [&set](dev_t device) { return set.count(device) != 0; });
}

MountCheck checkMounts(Target& target) {
    MountCheck check;
    if (!target.unusable.empty()) {
        check.refusal = target.unusable;
        return check;
    }
    // Looked at again each time: a loop may have been attached meanwhile.
    target.stackedLoops = target.blockDevice
                              ? loopsStackedOn(connectedDevices(target.devices))
                              : loopsStackedOn({}, target.status.st_dev, target.status.st_ino);
    std::set<dev_t> start = target.devices;
    for (const LoopDevice& loop : target.stackedLoops) {
        start.insert(loop.device);
    }
    if (start.empty()) {
        return check;
    }
    // The whole disk counts, with everything stacked on or under it: nothing
    // beside a system filesystem is formatted, not even another partition.
    const std::set<dev_t> related = connectedDevices(start);
    const std::set<dev_t> destroyed = devicesOnTop(target.devices);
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
    } else if (!target.stackedLoops.empty()) {
        // Writing under a loop device corrupts what it shows, mounted or not.
        check.refusal = target.path + " has the loop device " + target.stackedLoops.front().name +
                        " stacked on it";
    } else if (inStack(related)) {
        check.refusal = target.path + " is part of an active device-mapper, RAID or LVM stack";
    }
    return check;
}

// Empty when the disk at the node is the one the caller confirmed.
std::string identityMismatch(const Target& target, const Arguments& arguments) {
    if (arguments.expectedSize && *arguments.expectedSize != target.bytes) {
        return target.path + " has " + std::to_string(target.bytes) + " bytes, not the " +
               std::to_string(*arguments.expectedSize) + " confirmed";
    }
    if (arguments.expectedDevice &&
        (!target.blockDevice || *arguments.expectedDevice != target.status.st_rdev)) {
        return target.path + " is device number " +
               std::to_string(target.blockDevice ? target.status.st_rdev : 0) + ", not the " +
               std::to_string(*arguments.expectedDevice) + " confirmed";
    }
    return {};
}

std::uint32_t newVolumeId() {
    std::random_device random;
    return static_cast<std::uint32_t>(random());
}

void describePlan(const Target& target, const fat32::Layout& layout,
                  const std::vector<Mount>& ownMounts) {
    // The plan and the question go to stderr: stdout carries only the
    // closing "Done", so no device name can fake success.
    std::cerr << "Device: " << target.path
              << (target.blockDevice ? " (block device, " : " (image file, ") << target.sectorSize
              << "-byte sectors, " << target.bytes << " bytes)\n"
              << "Format as FAT32 with " << layout.sectorsPerCluster << " sectors per cluster ("
              << layout.clusterBytes() << " bytes): " << layout.clusterCount << " clusters.\n";
    if (layout.unaddressableSectors > 0) {
        std::cerr << "FAT32 addresses only the first " << layout.totalSectors << " sectors ("
                  << std::uint64_t{layout.totalSectors} * layout.bytesPerSector
                  << " bytes); the last " << layout.unaddressableSectors * layout.bytesPerSector
                  << " bytes of the device stay unused.\n";
    }
    for (const Mount& mount : ownMounts) {
        std::cerr << "Unmount " << mount.target << '\n';
    }
    std::cerr << "ALL DATA ON " << target.path << " WILL BE LOST.\n";
}

int run(const std::vector<std::string>& args) {
    std::string error;
    const std::optional<Arguments> arguments = parseArguments(args, error);
    if (!arguments) {
        std::cerr << "fat32format: " << error
                  << "\nusage: fat32format -cN [--expect-size=BYTES] [--expect-device=NUMBER] "
                     "DEVICE\n";
        return BadArguments;
    }
    std::optional<Target> target = openTarget(arguments->device, error);
    if (!target) {
        return fail(error);
    }
    if (const std::string mismatch = identityMismatch(*target, *arguments); !mismatch.empty()) {
        return fail(mismatch + "; not formatted", NotTheConfirmedDisk);
    }
    MountCheck check = checkMounts(*target);
    if (!check.refusal.empty()) {
        return fail(check.refusal + "; not formatted");
    }
    // Clusters keep their size in bytes whatever the sector size is.
    const int clusterBytes = arguments->sectorsPerCluster * 512;
    const auto sectorsPerCluster =
        static_cast<std::uint32_t>(std::max(1, clusterBytes / target->sectorSize));
    const auto sectorSize = static_cast<std::uint32_t>(target->sectorSize);
    const std::uint64_t hidden = std::min<std::uint64_t>(target->partitionStart, UINT32_MAX);
    const std::optional<fat32::Layout> layout =
        fat32::computeLayout(target->bytes / sectorSize, sectorSize, sectorsPerCluster,
                             static_cast<std::uint32_t>(hidden), error);
    if (!layout) {
        return fail(target->path + ": " + error + "; not formatted", NotValidFat32);
    }
    // Held from now on where nothing needs unmounting first, so nothing can
    // mount the device while the question is open.
    Descriptor writer;
    if (check.ownMounts.empty()) {
        writer = openForWriting(*target);
        if (!writer.valid()) {
            return fail(target->path + " cannot be written or is in use (" + std::strerror(errno) +
                        "); not formatted");
        }
    }
    describePlan(*target, *layout, check.ownMounts);
    if (!userConfirms()) {
        std::cerr << "\nNot formatted.\n";
        return NotFormatted;
    }

    // The mounts may have changed while the question was open; the device
    // has not, it is the one open here.
    check = checkMounts(*target);
    if (!check.refusal.empty()) {
        return fail(check.refusal + "; not formatted");
    }
    if (!unmountAll(check.ownMounts, error)) {
        return fail("cannot unmount " + error + "; not formatted");
    }
    if (!writer.valid()) {
        writer = openForWriting(*target);
        if (!writer.valid()) {
            return fail(target->path + " is still in use after unmounting (" +
                        std::strerror(errno) + "); not formatted");
        }
    }
    DescriptorSink sink(writer.get());
    if (!fat32::writeFileSystem(sink, *layout, newVolumeId(), error) || !sink.flush()) {
        if (error.empty()) {
            error = std::strerror(errno);
        }
        return fail(target->path + ": " + error + "; it is not usable until it is formatted");
    }
    std::cout << "Done\n";
    return Formatted;
}

} // namespace

} // namespace fat32format

int main(int argc, char** argv) {
    return fat32format::run(std::vector<std::string>(argv + 1, argv + argc));
}
