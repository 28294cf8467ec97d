#pragma once

// Drive and volume services of the platform, in plain standard C++ so that a
// Windows backend can sit beside the Linux one. Texts are UTF-8.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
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

// What the format wizard can tell the user about a disk before erasing it,
// and what tells it from another disk that later appears under its name.
struct FixedDriveDetails {
    std::uint64_t sizeBytes = 0; // 0 when unknown
    std::string model;           // "" when unknown
    // Linux: the node's device number; Windows: the volume's serial number.
    // 0 when there is none (an image file standing in for a disk).
    std::uint64_t deviceNumber = 0;
    std::string serial; // the disk's serial number; "" when unknown
    bool operator==(const FixedDriveDetails&) const = default;
};

// Tells one mounted volume from another at the same root: a stick pulled and
// another one mounted at its folder, or the folder left behind, has another
// identity. Only compared as a whole; what the fields hold is the backend's.
struct VolumeIdentity {
    std::uint64_t device = 0; // Linux: the file system's device number
    std::uint64_t mount = 0;  // Linux: the mount's ID; 0 where the platform has none
    bool operator==(const VolumeIdentity&) const = default;
};

// One drive as the inventory found it.
struct Drive {
    std::string root; // ends with the separator
    DriveType type = DriveType::Unknown;
    DiskSpace space; // measured when the inventory was taken
    VolumeInformation volume;
    VolumeIdentity identity;
    // A file system on a disk device (not a loop, ram or network device): its
    // arrival and removal are device events.
    bool diskVolume = false;
};

struct FixedDrive {
    std::string drive; // on Linux the device node ("/dev/sdc1")
    FixedDriveDetails details;
};

enum class InventoryParts : unsigned {
    Drives = 1,      // the mounted volumes with their roots
    FixedDrives = 2, // the disks the format wizard may offer
    All = 3,
};

inline bool includes(InventoryParts parts, InventoryParts part) {
    return (static_cast<unsigned>(parts) & static_cast<unsigned>(part)) != 0;
}

// The machine's drives at one moment, gathered in one pass. Every question about
// a drive (roots, type, space, label, file system) is answered from it without
// asking the platform again.
class DriveInventory {
public:
    DriveInventory() = default;
    DriveInventory(std::vector<Drive> drives, std::vector<FixedDrive> fixedDrives);

    // In the platform's order (Linux: the mount table's).
    const std::vector<Drive>& drives() const { return m_drives; }
    const std::vector<FixedDrive>& fixedDrives() const { return m_fixedDrives; }
    // The root may lack its trailing separator; null when no drive has it.
    const Drive* find(const std::string& root) const;
    std::vector<std::string> roots() const;

private:
    std::vector<Drive> m_drives;
    std::vector<FixedDrive> m_fixedDrives;
    std::unordered_map<std::string, std::size_t> m_byRoot;
};

// Shared between the window and the worker that built it; never changed.
using InventoryPtr = std::shared_ptr<const DriveInventory>;

// Every member may be called from any one thread at a time, and takeInventory()
// also from workers, several at once, while the window's thread uses the others.
class VolumeService {
public:
    virtual ~VolumeService() = default;

    // The whole picture in one pass. The default gathers it from the per-root
    // services below, once per drive; backends override it where one pass is
    // cheaper.
    virtual DriveInventory takeInventory(InventoryParts parts = InventoryParts::All);

    // What is mounted at root now; nothing when root is not the root of a
    // mounted volume (a folder left behind by an unmounted stick). The default
    // gives an empty identity for every root with a drive type.
    virtual std::optional<VolumeIdentity> mountedVolume(const std::string& root);
    // Whether the drive's root still holds the volume it was found with.
    bool stillMounted(const Drive& drive) { return mountedVolume(drive.root) == drive.identity; }

    // Roots of all drives, each ending with the separator ("/media/anna/STICK/").
    virtual std::vector<std::string> driveRoots() = 0;
    virtual DriveType driveType(const std::string& root) = 0;
    virtual DiskSpace diskSpace(const std::string& root) = 0;
    virtual VolumeInformation volumeInformation(const std::string& root) = 0;
    // False when the label could not be set; the volume then keeps its label.
    virtual bool setVolumeLabel(const std::string& root, const std::string& label) = 0;
    // The block device ("sdb1") of a root mounted from a real disk, which only
    // the desktop's disk service may relabel (unmount, set, mount); "" for
    // anything setVolumeLabel handles itself or nothing can.
    virtual std::string relabelDevice(const std::string& /*root*/) { return {}; }

    // The fixed drives the format wizard can see, in a stable order (on Linux
    // device nodes such as "/dev/sdc1", mounted or not).
    virtual std::vector<std::string> fixedDrives() = 0;
    virtual FixedDriveDetails fixedDriveDetails(const std::string& drive) = 0;
};

// The removable drives as one snapshot, for the panel, the chooser and the
// hot-plug watcher (built on a worker, handed to the window).
InventoryPtr takeDriveSnapshot(VolumeService& service);

// The backend of the platform the program was built for. Every path it reads
// is taken below sysroot, so fixture trees can stand in for the machine.
std::unique_ptr<VolumeService> makePlatformVolumes(const std::string& sysroot = "/");

} // namespace volumes
