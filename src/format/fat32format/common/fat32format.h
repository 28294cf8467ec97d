#pragma once

// The FAT32 formatter the format wizard runs from the program folder:
//   fat32format -cN [--expect-size=BYTES] [--expect-device=NUMBER] DEVICE
// It opens the device once, refuses devices that carry the running system or
// would not make a valid FAT32, asks before it erases, unmounts what lives on
// the device and writes the file system through the descriptor it checked.
// Every reason to refuse is known before anything is unmounted.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <sys/types.h>

namespace fat32format {

struct Arguments {
    int sectorsPerCluster = 0; // of 512 bytes; a power of two, 1..128
    std::string device;
    // What the wizard showed the user: the disk at the node must still be it.
    std::optional<std::uint64_t> expectedSize;   // bytes
    std::optional<std::uint64_t> expectedDevice; // the node's device number
};

// nullopt with a reason in error when the command line is not "-cN DEVICE"
// with the optional expectations between the two.
std::optional<Arguments> parseArguments(const std::vector<std::string>& args, std::string& error);

// Asks "Proceed? [y/n]" on standard error; true only for the answer "y".
bool userConfirms();

// The block devices the kernel links to these: partitions and parent disks,
// holders and slaves, followed as far as they go.
std::set<dev_t> connectedDevices(const std::set<dev_t>& start);
// The devices that formatting these destroys: themselves, their partitions
// and whatever is stacked on top of them.
std::set<dev_t> devicesOnTop(const std::set<dev_t>& start);
// True when one of them is part of an active stack: it holds a device-mapper,
// RAID or LVM device, or is one.
bool inStack(const std::set<dev_t>& devices);
// True for a whole disk (not a partition) the kernel found partitions on.
bool hasPartitions(dev_t device);
// True when the first sectors hold an MBR or GPT partition table, not the
// boot sector of a filesystem.
bool partitionTableOnMedium(int fd, int sectorSize);
struct LoopDevice {
    dev_t device = 0;
    std::string name; // "/dev/loop3"
    // The backing file: the file system it lives on and its inode, and for
    // a block device its device number (0 for a regular file).
    dev_t backingFile = 0;
    ino_t backingInode = 0;
    dev_t backingDevice = 0;
};
std::vector<LoopDevice> loopDevices();
// The loop devices whose backing device is one of these, or whose backing
// file is this file (fileInode 0: none), and the loops on those in turn.
std::vector<LoopDevice> loopsStackedOn(const std::set<dev_t>& devices, dev_t fileDevice = 0,
                                       ino_t fileInode = 0);
// Where a partition starts on its disk, in 512-byte units; 0 for a whole disk.
std::uint64_t partitionStart(dev_t device);
// True for a block device the kernel keeps read-only.
bool isReadOnly(int fd);
// The logical sector size of an open block device; 512 when unknown.
int logicalSectorSize(int fd);

struct Mount {
    std::set<dev_t> devices; // from the mount table and, where it names one, its source node
    std::string target;
};

std::vector<Mount> currentMounts();
// The block devices in use as swap.
std::set<dev_t> swapDevices();
// Where the desktop and the user mount removable disks: at or below /media,
// /run/media and /mnt. Anything mounted elsewhere belongs to the system.
bool isRemovableMountPoint(const std::string& target);
// Unmounts, later mounts first; false with a reason when one stays.
bool unmountAll(const std::vector<Mount>& mounts, std::string& error);

} // namespace fat32format
