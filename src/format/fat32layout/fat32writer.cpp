/*
 * Puts an empty FAT32 file system on a sink in a fixed order: clear the area, start both FATs,
 * write the backup sectors, then the primary ones. A local Writer cuts large areas into pieces,
 * pads short data to whole sectors and turns a failed write into an error text. The first failure
 * ends the work, leaving the sink partly written.
 */
#include "fat32writer.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace fat32 {

namespace {

// A multiple of each sector size computeLayout accepts, so every full piece is whole sectors.
constexpr std::size_t kChunk = 1024 * 1024;

// Holds references to the sink, layout and error text, so it must not outlive them.
class Writer {
public:
    Writer(VolumeSink& sink, const Layout& layout, std::string& error)
        : m_sink(sink), m_layout(layout), m_error(error), m_zeros(kChunk, 0) {}

    // Clearing 2117632 bytes takes two writes of 1 MiB and one of 20480 bytes, all from the same
    // zero buffer.
    bool zeros(std::uint64_t offset, std::uint64_t size) {
        while (size > 0) {
            const std::size_t part =
                static_cast<std::size_t>(std::min<std::uint64_t>(size, kChunk));
            if (!bytes(offset, m_zeros.data(), part)) {
                return false;
            }
            offset += part;
            size -= part;
        }
        return true;
    }

    // One sector whose leading bytes are given.
    bool sector(std::uint64_t index, const std::uint8_t* data, std::size_t size) {
        // On a volume with 4096-byte sectors, a 512-byte block is followed by 3584 zeros.
        std::vector<std::uint8_t> buffer(m_layout.bytesPerSector, 0);
        std::memcpy(buffer.data(), data, std::min<std::size_t>(size, buffer.size()));
        return bytes(index * m_layout.bytesPerSector, buffer.data(), buffer.size());
    }

    // All writes pass through here, so error is set whenever one fails.
    bool bytes(std::uint64_t offset, const std::uint8_t* data, std::size_t size) {
        if (m_sink.write(offset, data, size)) {
            return true;
        }
        m_error = "writing " + std::to_string(size) + " bytes at offset " + std::to_string(offset) +
                  " failed";
        return false;
    }

private:
    VolumeSink& m_sink;
    const Layout& m_layout;
    std::string& m_error;
    std::vector<std::uint8_t> m_zeros;
};

} // namespace

bool writeFileSystem(VolumeSink& sink, const Layout& layout, std::uint32_t volumeId,
                     std::string& error) {
    Writer out(sink, layout, error);
    const Sector boot = bootSector(layout, volumeId);
    const Sector info = fsInfoSector(layout);
    const auto fat = fatStart();
    // Everything from the start to the end of the root directory is cleared,
    // so no trace of an earlier file system is read as part of this one.
    if (!out.zeros(0, layout.dataOffset() + layout.clusterBytes())) {
        return false;
    }
    // fatOffset is a multiple of the sector size, so the division is exact. The rest of each FAT
    // is already zero, which marks those clusters free.
    for (int index = 0; index < kFatCount; ++index) {
        if (!out.sector(layout.fatOffset(index) / layout.bytesPerSector, fat.data(), fat.size())) {
            return false;
        }
    }
    // && runs from left to right and stops at a failure: sectors 6, 7, 1 and finally 0.
    return out.sector(kBackupBootSector, boot.data(), boot.size()) &&
           out.sector(kBackupBootSector + kFsInfoSector, info.data(), info.size()) &&
           out.sector(kFsInfoSector, info.data(), info.size()) &&
           out.sector(0, boot.data(), boot.size());
}

} // namespace fat32
