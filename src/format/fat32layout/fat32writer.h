#pragma once

#include "fat32layout.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace fat32 {

// Where the structures are written: a raw volume, or an image file in tests.
// Offsets and sizes are whole sectors.
class VolumeSink {
public:
    virtual ~VolumeSink() = default;
    virtual bool write(std::uint64_t offset, const std::uint8_t* data, std::size_t size) = 0;
};

// Writes an empty FAT32 file system. The boot sector goes last, so a volume
// cut off half-way is not taken for a formatted one. False with a reason
// when a write failed.
bool writeFileSystem(VolumeSink& sink, const Layout& layout, std::uint32_t volumeId,
                     std::string& error);

} // namespace fat32
