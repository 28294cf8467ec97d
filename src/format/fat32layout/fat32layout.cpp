/*
 * Works out where the reserved sectors, the two FATs and the clusters of a FAT32 volume go, and
 * builds the bytes of its boot sector, FSInfo sector and FAT start. computeLayout() does the
 * arithmetic and turns down sizes that give no valid FAT32. The sector builders check nothing
 * themselves and rely on a Layout that it returned. Numbers go in byte by byte, low byte first, so
 * the result does not depend on the host's byte order.
 */
#include "fat32layout.h"

#include <cstring>
#include <limits>

namespace fat32 {

namespace {

constexpr std::uint32_t kReservedSectors = 32;
constexpr std::uint8_t kMedia = 0xF8;

// Rounds up to a multiple of unit, which must not be 0: 32 stays 32 for a unit of 8 and becomes
// 128 for 128.
std::uint64_t alignUp(std::uint64_t sectors, std::uint64_t unit) {
    return (sectors + unit - 1) / unit * unit;
}

std::uint64_t divideUp(std::uint64_t value, std::uint64_t divisor) {
    return (value + divisor - 1) / divisor;
}

// Bits above the low 16 are dropped without notice, so the value has to fit.
void put16(Sector& sector, std::size_t offset, std::uint32_t value) {
    sector[offset] = static_cast<std::uint8_t>(value);
    sector[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

void put32(Sector& sector, std::size_t offset, std::uint32_t value) {
    put16(sector, offset, value & 0xFFFF);
    put16(sector, offset + 2, value >> 16);
}

// Copies exactly size bytes without a terminating null; the text must be padded to the width of
// its field.
void putText(Sector& sector, std::size_t offset, const char* text, std::size_t size) {
    std::memcpy(sector.data() + offset, text, size);
}

bool isPowerOfTwo(std::uint32_t value) {
    return value != 0 && (value & (value - 1)) == 0;
}

} // namespace

std::optional<Layout> computeLayout(std::uint64_t volumeSectors, std::uint32_t bytesPerSector,
                                    std::uint32_t sectorsPerCluster, std::uint32_t hiddenSectors,
                                    std::string& error, LayoutProblem* problem) {
    LayoutProblem ignored = LayoutProblem::None;
    LayoutProblem& found = problem != nullptr ? *problem : ignored;
    // Set ahead of the checks, so that both early returns below report it.
    found = LayoutProblem::UnsupportedGeometry;
    if (!isPowerOfTwo(bytesPerSector) || bytesPerSector < 512 || bytesPerSector > 4096) {
        error = "unsupported sector size " + std::to_string(bytesPerSector);
        return std::nullopt;
    }
    // The count of sectors has to fit the single byte at offset 13 of the boot sector. With
    // 4096-byte sectors the 64 KiB limit already stops at 16.
    if (!isPowerOfTwo(sectorsPerCluster) || sectorsPerCluster > 128 ||
        std::uint64_t{sectorsPerCluster} * bytesPerSector > 64 * 1024) {
        error = "unsupported cluster size of " + std::to_string(sectorsPerCluster) + " sectors";
        return std::nullopt;
    }
    // A cluster of one 512-byte sector comes to 0 KiB, so the text then gives bytes.
    const std::uint64_t clusterKiB = std::uint64_t{sectorsPerCluster} * bytesPerSector / 1024;
    const std::string clusterText =
        clusterKiB > 0 ? std::to_string(clusterKiB) + " KiB clusters"
                       : std::to_string(sectorsPerCluster * bytesPerSector) + "-byte clusters";
    Layout layout;
    constexpr std::uint64_t kAddressable = std::numeric_limits<std::uint32_t>::max();
    if (volumeSectors > kAddressable) {
        layout.unaddressableSectors = volumeSectors - kAddressable;
        volumeSectors = kAddressable;
    }
    layout.bytesPerSector = bytesPerSector;
    layout.sectorsPerCluster = sectorsPerCluster;
    layout.totalSectors = static_cast<std::uint32_t>(volumeSectors);
    layout.hiddenSectors = hiddenSectors;
    layout.reservedSectors =
        static_cast<std::uint32_t>(alignUp(kReservedSectors, sectorsPerCluster));

    // The subtraction is unsigned; a volume no larger than the reserved area must give 0 rather
    // than wrap, and then fails as too small.
    const std::uint64_t afterReserved =
        volumeSectors > layout.reservedSectors ? volumeSectors - layout.reservedSectors : 0;
    // First guess: every cluster costs its sectors plus four bytes in each FAT.
    std::uint64_t clusters = (afterReserved * bytesPerSector + kFatCount * 8) /
                             (std::uint64_t{sectorsPerCluster} * bytesPerSector + kFatCount * 4);
    // The FAT has two entries ahead of cluster 2, hence the + 2. Rounding to whole clusters, as
    // for the reserved sectors, puts the data area on a cluster boundary counted from the volume's
    // start.
    const std::uint64_t fatSectors =
        alignUp(divideUp((clusters + 2) * 4, bytesPerSector), sectorsPerCluster);
    // The FATs as placed may leave room for fewer clusters than guessed.
    const std::uint64_t fatsTotal = kFatCount * fatSectors;
    // For 2097152 sectors of 512 bytes and 8 per cluster, 32 are reserved and the guess is 261629
    // clusters. That needs 2044 FAT sectors, rounded up to 2048, so (2097120 - 4096) / 8 leaves
    // 261628.
    clusters = afterReserved > fatsTotal ? (afterReserved - fatsTotal) / sectorsPerCluster : 0;
    if (clusters < kMinClusters) {
        found = LayoutProblem::TooFewClusters;
        error = "the volume is too small for FAT32 with " + clusterText + " (" +
                std::to_string(clusters) + " clusters, at least " + std::to_string(kMinClusters) +
                " needed)";
        return std::nullopt;
    }
    // The second test keeps each cluster number within the entries that one FAT holds.
    if (clusters > kMaxClusters || clusters > fatSectors * bytesPerSector / 4 - 2) {
        found = LayoutProblem::TooManyClusters;
        error = "the volume is too large for FAT32 with " + clusterText + " (" +
                std::to_string(clusters) + " clusters, at most " + std::to_string(kMaxClusters) +
                "); choose larger clusters";
        return std::nullopt;
    }
    found = LayoutProblem::None;
    layout.fatSectors = static_cast<std::uint32_t>(fatSectors);
    layout.clusterCount = static_cast<std::uint32_t>(clusters);
    return layout;
}

Sector bootSector(const Layout& layout, std::uint32_t volumeId) {
    Sector s{};
    s[0] = 0xEB; // jump over the parameter block to the boot code
    // 0x58 is 88, counted from offset 2, so the jump lands on the halt at offset 90.
    s[1] = 0x58;
    s[2] = 0x90;
    putText(s, 3, "MSWIN4.1", 8);
    put16(s, 11, layout.bytesPerSector);
    s[13] = static_cast<std::uint8_t>(layout.sectorsPerCluster);
    put16(s, 14, layout.reservedSectors);
    s[16] = kFatCount;
    s[21] = kMedia;
    put16(s, 24, 63); // sectors per track and heads: the usual translated geometry
    put16(s, 26, 255);
    put32(s, 28, layout.hiddenSectors);
    put32(s, 32, layout.totalSectors);
    put32(s, 36, layout.fatSectors);
    put32(s, 44, kRootCluster);
    put16(s, 48, kFsInfoSector);
    put16(s, 50, kBackupBootSector);
    s[64] = 0x80; // fixed disk
    s[66] = 0x29; // the three fields below are present
    put32(s, 67, volumeId);
    putText(s, 71, "NO NAME    ", 11);
    putText(s, 82, "FAT32   ", 8);
    // Not bootable: halt in a loop.
    s[90] = 0xF4;
    // 0xFD is -3, counted from offset 93, which leads back to the halt; an interrupt that wakes
    // the processor only brings it there again.
    s[91] = 0xEB;
    s[92] = 0xFD;
    s[510] = 0x55;
    s[511] = 0xAA;
    return s;
}

Sector fsInfoSector(const Layout& layout) {
    Sector s{};
    put32(s, 0, 0x41615252);
    put32(s, 484, 0x61417272);
    put32(s, 488, layout.clusterCount - 1); // all free but the root directory
    // Cluster 2 is taken by the root directory, so the search for free clusters can start at 3.
    put32(s, 492, kRootCluster + 1);
    // Stored low byte first, this puts 0x55 and 0xAA at offsets 510 and 511, as in the boot
    // sector.
    put32(s, 508, 0xAA550000);
    return s;
}

std::array<std::uint8_t, 12> fatStart() {
    // Read as 32-bit entries these are 0x0FFFFFF8, 0x0FFFFFFF and 0x0FFFFFFF; the last ends the
    // root directory's chain after one cluster.
    return {kMedia, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0x0F};
}

} // namespace fat32
