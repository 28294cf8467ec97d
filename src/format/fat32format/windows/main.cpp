// The FAT32 formatter the format wizard runs from the program folder:
//   fat32format.exe -cN [--expect-size=BYTES] [--expect-device=SERIAL] E:
// It refuses the system drive, the drive it runs from and a volume that would
// not be valid FAT32, asks before it erases, and writes the file system
// through raw access to the locked volume.

#include "format/fat32format/common/exitstatus.h"
#include "format/fat32format/common/fat32format.h"
#include "format/fat32format/windows/rawvolume.h"
#include "format/fat32layout/fat32layout.h"

#include <cstdlib>
#include <ctime>
#include <cwctype>
#include <iostream>

#include <io.h>
#include <windows.h>
#include <winioctl.h>

namespace fat32format {

namespace {

int fail(const std::string& message, int status = NotFormatted) {
    std::cerr << "fat32format: " << message << '\n';
    return status;
}

// "E:" or "e:" names drive E; nothing else is taken.
wchar_t driveLetter(const std::string& text) {
    if (text.size() != 2 || text[1] != ':') {
        return 0;
    }
    const auto letter = static_cast<wchar_t>(std::towupper(static_cast<unsigned char>(text[0])));
    return letter >= L'A' && letter <= L'Z' ? letter : 0;
}

wchar_t letterOfPath(const wchar_t* path) {
    if (path[0] == 0 || path[1] != L':') {
        return 0;
    }
    return static_cast<wchar_t>(std::towupper(path[0]));
}

wchar_t systemDriveLetter() {
    wchar_t path[MAX_PATH] = {};
    return GetSystemWindowsDirectoryW(path, MAX_PATH) > 0 ? letterOfPath(path) : 0;
}

wchar_t ownDriveLetter() {
    wchar_t path[MAX_PATH] = {};
    return GetModuleFileNameW(nullptr, path, MAX_PATH) > 0 ? letterOfPath(path) : 0;
}

// Only has to differ between formats, as the serial numbers of DOS do.
std::uint32_t newVolumeId() {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return (now.dwLowDateTime ^ now.dwHighDateTime) + GetTickCount() * 2654435761U;
}

// The serial number of the file system on the volume; 0 when Windows knows
// none (a volume without a file system it reads).
std::uint64_t volumeSerial(const std::wstring& root) {
    DWORD serial = 0;
    if (!GetVolumeInformationW(root.c_str(), nullptr, 0, &serial, nullptr, nullptr, nullptr, 0)) {
        return 0;
    }
    return serial;
}

// The size as the wizard's drive service tells it, asked the same way: the
// length of a volume opened for no access, else the size of its file system.
std::uint64_t sizeAsShown(wchar_t letter, const std::wstring& root) {
    const std::wstring path = std::wstring(L"\\\\.\\") + letter + L":";
    HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        GET_LENGTH_INFORMATION length{};
        DWORD returned = 0;
        const bool told = DeviceIoControl(handle, IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &length,
                                          sizeof length, &returned, nullptr) != 0;
        CloseHandle(handle);
        if (told && length.Length.QuadPart > 0) {
            return static_cast<std::uint64_t>(length.Length.QuadPart);
        }
    }
    ULARGE_INTEGER available{};
    ULARGE_INTEGER total{};
    ULARGE_INTEGER free{};
    return GetDiskFreeSpaceExW(root.c_str(), &available, &total, &free) ? total.QuadPart : 0;
}

void describePlan(const std::string& drive, const VolumeGeometry& geometry,
                  const fat32::Layout& layout) {
    std::cerr << "Drive: " << drive << '\n'
              << "Size: " << geometry.bytes << " bytes, " << layout.clusterCount << " clusters of "
              << layout.clusterBytes() << " bytes.\n";
    if (layout.unaddressableSectors > 0) {
        std::cerr << "FAT32 addresses only the first " << layout.totalSectors
                  << " sectors; the last " << layout.unaddressableSectors * layout.bytesPerSector
                  << " bytes of the drive stay unused.\n";
    }
    std::cerr << "Format as FAT32 with " << layout.clusterBytes() << "-byte clusters.\n"
              << "ALL DATA ON " << drive << " WILL BE LOST.\n";
}

int run(const std::vector<std::string>& args) {
    std::string error;
    const std::optional<Arguments> arguments = parseArguments(args, error);
    const wchar_t letter = arguments ? driveLetter(arguments->device) : 0;
    if (!arguments || letter == 0) {
        std::cerr << "fat32format: " << (arguments ? "the drive must be given as E:" : error)
                  << "\nusage: fat32format -cN [--expect-size=BYTES] [--expect-device=SERIAL] "
                     "E:\n";
        return BadArguments;
    }
    const std::string drive = std::string(1, static_cast<char>(letter)) + ":";
    if (letter == systemDriveLetter()) {
        return fail(drive + " holds the system; not formatted");
    }
    if (letter == ownDriveLetter()) {
        return fail(drive + " holds this program; not formatted");
    }
    const std::wstring root = std::wstring(1, letter) + L":\\";
    const UINT type = GetDriveTypeW(root.c_str());
    if (type != DRIVE_REMOVABLE && type != DRIVE_FIXED) {
        return fail(drive + " is not a local disk; not formatted");
    }
    if (arguments->expectedDevice && *arguments->expectedDevice != volumeSerial(root)) {
        return fail(drive + " holds another volume than the one confirmed; not formatted",
                    NotTheConfirmedDisk);
    }

    // Measured before anything is locked or dismounted: a volume that would
    // not make a valid FAT32 stays as it is.
    std::unique_ptr<RawVolume> volume = RawVolume::open(letter, error);
    if (!volume) {
        return fail(drive + ": " + error + "; not formatted");
    }
    const VolumeGeometry geometry = volume->geometry(error);
    if (geometry.bytes == 0) {
        return fail(drive + ": " + error + "; not formatted");
    }
    if (const std::uint64_t shown = sizeAsShown(letter, root);
        arguments->expectedSize && *arguments->expectedSize != shown) {
        return fail(drive + " has " + std::to_string(shown) + " bytes, not the " +
                        std::to_string(*arguments->expectedSize) + " confirmed; not formatted",
                    NotTheConfirmedDisk);
    }
    // Clusters keep their size in bytes whatever the sector size is.
    const std::uint32_t clusterBytes =
        static_cast<std::uint32_t>(arguments->sectorsPerCluster) * 512;
    const std::uint32_t sectorsPerCluster =
        clusterBytes > geometry.bytesPerSector ? clusterBytes / geometry.bytesPerSector : 1;
    const auto layout =
        fat32::computeLayout(geometry.bytes / geometry.bytesPerSector, geometry.bytesPerSector,
                             sectorsPerCluster, geometry.hiddenSectors, error);
    if (!layout) {
        return fail(drive + ": " + error + "; not formatted", NotValidFat32);
    }

    describePlan(drive, geometry, *layout);
    if (!userConfirms()) {
        std::cerr << "\nNot formatted.\n";
        return NotFormatted;
    }
    if (!volume->lockAndDismount(error)) {
        return fail(drive + ": " + error + "; not formatted");
    }
    if (!fat32::writeFileSystem(*volume, *layout, newVolumeId(), error) || !volume->finish(error)) {
        return fail(drive + ": " + error + "; the drive is not usable until it is formatted");
    }
    std::cout << "Done" << std::endl;
    return Formatted;
}

} // namespace

} // namespace fat32format

int main(int argc, char** argv) {
    return fat32format::run(std::vector<std::string>(argv + 1, argv + argc));
}
