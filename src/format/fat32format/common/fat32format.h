#pragma once

// The FAT32 formatter the format wizard runs from the program folder:
//   fat32format -cN DEVICE
// It refuses devices that carry the running system, asks before it erases,
// unmounts what lives on the device and leaves the work to mkfs.fat. Every
// reason to refuse is known before anything is unmounted.

#include <optional>
#include <set>
#include <string>
#include <vector>

#include <sys/types.h>

namespace fat32format {

struct Arguments {
    int sectorsPerCluster = 0; // of 512 bytes; a power of two, 1..128
    std::string device;
};

// nullopt with a reason in error when the command line is not exactly
// "-cN DEVICE".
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
// Loop devices whose backing file is this file.
std::set<dev_t> loopDevicesBackedBy(const std::string& file);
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

// Runs a program by absolute path with this argument vector and waits for
// it; its output goes where ours goes. True when it exited with 0.
bool runProgram(const std::vector<std::string>& argv);

} // namespace fat32format
