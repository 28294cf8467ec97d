#pragma once

// Drive and volume services of the platform, in plain standard C++ so that a
// Windows backend can sit beside the Linux one. Texts are UTF-8.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace volumes {

// Numbered as the Windows drive types, which the callers compare against.
enum class DriveType : int {
    Unknown = 0,
    NoRootDir = 1,
    Removable = 2,
    Fixed = 3,
    Remote = 4,
    CdRom = 5,
    RamDisk = 6,
};

struct DiskSpace {
    std::uint64_t total = 0; // 0 when the drive cannot be measured
    std::uint64_t free = 0;
};

struct VolumeInformation {
    std::string label; // "" when unreadable
    std::string
        fileSystem; // "FAT32", "FAT", "exFAT", "NTFS", else the type name; "" when unreadable
};

// What the format wizard can tell the user about a disk before erasing it.
struct FixedDriveDetails {
    std::uint64_t sizeBytes = 0; // 0 when unknown
    std::string model;           // "" when unknown
};

class VolumeService {
public:
    virtual ~VolumeService() = default;

    // Roots of all drives, each ending with the separator ("/media/anna/STICK/").
    virtual std::vector<std::string> driveRoots() = 0;
    virtual DriveType driveType(const std::string& root) = 0;
    virtual DiskSpace diskSpace(const std::string& root) = 0;
    virtual VolumeInformation volumeInformation(const std::string& root) = 0;
    // False when the label could not be set; the volume then keeps its label.
    virtual bool setVolumeLabel(const std::string& root, const std::string& label) = 0;

    // The fixed drives the format wizard can see, in a stable order (on Linux
    // device nodes such as "/dev/sdc1", mounted or not).
    virtual std::vector<std::string> fixedDrives() = 0;
    virtual FixedDriveDetails fixedDriveDetails(const std::string& drive) = 0;
};

// The backend of the platform the program was built for. Every path it reads
// is taken below sysroot, so fixture trees can stand in for the machine.
std::unique_ptr<VolumeService> makePlatformVolumes(const std::string& sysroot = "/");

} // namespace volumes
