#pragma once

// Raw access to a Windows volume ("\\.\E:") for the formatter: opened to
// be measured, then locked and dismounted until the object goes.

#include "format/fat32layout/fat32writer.h"

#include <cstdint>
#include <memory>
#include <string>

#include <windows.h>

namespace fat32format {

struct VolumeGeometry {
    std::uint64_t bytes = 0;
    std::uint32_t bytesPerSector = 512;
    std::uint32_t hiddenSectors = 0; // the volume's start on its disk, in sectors
    bool lengthTold = false;         // by the system; else found by reading
};

class RawVolume : public fat32::VolumeSink {
public:
    ~RawVolume() override;
    RawVolume(const RawVolume&) = delete;
    RawVolume& operator=(const RawVolume&) = delete;

    // nullptr with a reason when the volume cannot be opened. Nothing is
    // locked or dismounted yet.
    static std::unique_ptr<RawVolume> open(wchar_t letter, std::string& error);

    // nullopt-like: bytes 0 with a reason when the size cannot be found.
    VolumeGeometry geometry(std::string& error);
    // False with a reason when the volume cannot be locked; a volume with
    // open files is never taken by force.
    bool lockAndDismount(std::string& error);
    bool write(std::uint64_t offset, const std::uint8_t* data, std::size_t size) override;
    // Flushes and gives the volume back to the system to mount afresh.
    bool finish(std::string& error);

private:
    explicit RawVolume(HANDLE handle) : m_handle(handle) {}
    bool readable(std::uint64_t sector, std::uint32_t bytesPerSector);

    HANDLE m_handle;
    bool m_locked = false;
};

std::string windowsError(DWORD code);

} // namespace fat32format
