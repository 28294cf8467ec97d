#pragma once

// Where the FAT32 structures of a volume go and what its first sectors hold.
// Plain C++ so the Windows formatter and the host tests share one answer; it
// places the structures as mkfs.fat does (32 reserved sectors, two FATs, all
// aligned to the cluster size), so both formatters give the same volume.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace fat32 {

using Sector = std::array<std::uint8_t, 512>;

struct Layout {
    std::uint32_t bytesPerSector = 512;
    std::uint32_t sectorsPerCluster = 0;
    std::uint32_t reservedSectors = 0;
    std::uint32_t fatSectors = 0; // of one FAT
    std::uint32_t totalSectors = 0;
    std::uint32_t hiddenSectors = 0; // where the volume starts on its disk
    std::uint32_t clusterCount = 0;
    // Sectors of the volume beyond the 32-bit sector numbers of the boot
    // sector, which the file system leaves unused.
    std::uint64_t unaddressableSectors = 0;

    std::uint64_t fatOffset(int index) const {
        return (std::uint64_t{reservedSectors} + std::uint64_t{fatSectors} * index) *
               bytesPerSector;
    }
    // The first data cluster (2) is the root directory.
    std::uint64_t dataOffset() const { return fatOffset(2); }
    std::uint32_t clusterBytes() const { return sectorsPerCluster * bytesPerSector; }
};

constexpr int kFatCount = 2;
constexpr std::uint32_t kRootCluster = 2;
constexpr std::uint32_t kFsInfoSector = 1;
constexpr std::uint32_t kBackupBootSector = 6;
// Fewer clusters make a volume every system reads as FAT16; cluster numbers
// from 0x0FFFFFF7 on are markers.
constexpr std::uint64_t kMinClusters = 65525;
constexpr std::uint64_t kMaxClusters = 0x0FFFFFF5;

enum class LayoutProblem {
    None,
    UnsupportedGeometry, // sector or cluster size FAT32 does not have
    TooFewClusters,      // the volume is too small for this cluster size
    TooManyClusters,     // the volume is too large for this cluster size
};

// nullopt with a reason when a valid FAT32 volume of this size cannot be
// made with these clusters. The sector count is that of the whole volume;
// what lies behind the last whole cluster, and behind the last sector a
// 32-bit sector number reaches, stays unused.
std::optional<Layout> computeLayout(std::uint64_t volumeSectors, std::uint32_t bytesPerSector,
                                    std::uint32_t sectorsPerCluster, std::uint32_t hiddenSectors,
                                    std::string& error, LayoutProblem* problem = nullptr);

// The first sectors; the 512 bytes stand at the start of a sector of
// bytesPerSector bytes, the rest of which is zero.
Sector bootSector(const Layout& layout, std::uint32_t volumeId);
Sector fsInfoSector(const Layout& layout);
// The start of each FAT: media entry, end-of-chain marker, the root cluster.
std::array<std::uint8_t, 12> fatStart();

} // namespace fat32
