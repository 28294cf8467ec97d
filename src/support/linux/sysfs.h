#pragma once

// Block devices as sysfs describes them, read below a system root.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace volumes::detail {

struct BlockDevice {
    std::string name;              // "sdb1", or "sdb" for a whole disk
    std::string diskName;          // "sdb"
    std::filesystem::path dir;     // the device's own sysfs directory
    std::filesystem::path diskDir; // the disk's directory; equal to dir for a whole disk
    bool isPartition() const { return dir != diskDir; }
};

class Sysfs {
public:
    explicit Sysfs(const std::string& sysroot);

    // Through <sysroot>/sys/dev/block/MAJ:MIN.
    std::optional<BlockDevice> byNumber(unsigned major, unsigned minor) const;
    std::optional<BlockDevice> byName(const std::string& name) const;
    // Every disk of <sysroot>/sys/block, in directory order.
    std::vector<BlockDevice> disks() const;
    std::vector<BlockDevice> partitionsOf(const BlockDevice& disk) const;

    static bool isRemovable(const BlockDevice& device);
    static std::uint64_t sizeBytes(const BlockDevice& device);
    static std::string diskModel(const BlockDevice& device);
    // The disk's device number from its "dev" attribute; nullopt when unreadable.
    static std::optional<std::pair<unsigned, unsigned>> diskNumber(const BlockDevice& device);
    // Device-mapper, software RAID, network, loop and RAM disks, and memory
    // cards (which many readers report as not removable).
    static bool isVirtualOrMemoryCard(const BlockDevice& device);

private:
    std::filesystem::path m_sys;
};

// Orders "sda" < "sda1" < "sda2" < "sda10" < "sdb".
bool naturalLess(const std::string& a, const std::string& b);

} // namespace volumes::detail
