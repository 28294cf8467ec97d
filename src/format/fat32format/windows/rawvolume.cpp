/*
 * Opens a drive letter as a raw volume, measures it, locks and dismounts it, and writes whole
 * sectors to it past the system's cache. The object owns the handle from open() until its
 * destructor, and m_locked notes whether a lock still has to be given back. open() and geometry()
 * leave the old file system mounted, so a caller can still turn back after them. lockAndDismount()
 * has to succeed before the first write(), and finish() follows the last one.
 */
#include "format/fat32format/windows/rawvolume.h"

#include <winioctl.h>

#include <vector>

namespace fat32format {

namespace {

// A reply shorter than T counts as a failure, so out may be used only after true.
template <typename T> bool queryDevice(HANDLE handle, DWORD code, T& out) {
    DWORD returned = 0;
    return DeviceIoControl(handle, code, nullptr, 0, &out, sizeof out, &returned, nullptr) != 0 &&
           returned >= sizeof out;
}

bool control(HANDLE handle, DWORD code) {
    DWORD returned = 0;
    return DeviceIoControl(handle, code, nullptr, 0, nullptr, 0, &returned, nullptr) != 0;
}

// Sector-aligned memory, as unbuffered volume I/O requires.
struct AlignedBuffer {
    // VirtualAlloc hands out whole pages, so the address suits sectors of up to 4096 bytes. On
    // failure data is null, which the users of the buffer test.
    explicit AlignedBuffer(std::size_t size)
        : data(static_cast<std::uint8_t*>(
              VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE))) {}
    ~AlignedBuffer() {
        if (data != nullptr) {
            VirtualFree(data, 0, MEM_RELEASE);
        }
    }
    // A copy would release the same pages a second time.
    AlignedBuffer(const AlignedBuffer&) = delete;
    AlignedBuffer& operator=(const AlignedBuffer&) = delete;
    std::uint8_t* data;
};

} // namespace

std::string windowsError(DWORD code) {
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the function stores the address of its own memory in text, hence the
    // cast; LocalFree below releases it.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string result = "error " + std::to_string(code);
    if (length > 0 && text != nullptr) {
        // This call only measures. length leaves out the terminating null, so size does too.
        const int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0,
                                             nullptr, nullptr);
        std::string message(static_cast<std::size_t>(size), '\0');
        WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), message.data(), size,
                            nullptr, nullptr);
        while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                    message.back() == ' ' || message.back() == '.')) {
            message.pop_back();
        }
        result += ": " + message;
    }
    if (text != nullptr) {
        LocalFree(text);
    }
    return result;
}

std::unique_ptr<RawVolume> RawVolume::open(wchar_t letter, std::string& error) {
    const std::wstring path = std::wstring(L"\\\\.\\") + letter + L":";
    // Others may still have the volume open here, so reading and writing are shared; exclusive use
    // comes with the lock. NO_BUFFERING is why later transfers need aligned memory and whole
    // sectors.
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_NO_BUFFERING | FILE_FLAG_WRITE_THROUGH, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = "cannot open the volume: " + windowsError(GetLastError());
        return nullptr;
    }
    // Lets reads and writes reach the end of the volume whatever size the
    // old file system claims; not every system knows it.
    control(handle, FSCTL_ALLOW_EXTENDED_DASD_IO);
    return std::unique_ptr<RawVolume>(new RawVolume(handle));
}

bool RawVolume::lockAndDismount(std::string& error) {
    if (!control(m_handle, FSCTL_LOCK_VOLUME)) {
        error = "cannot lock the volume; close every program and window that uses it (" +
                windowsError(GetLastError()) + ")";
        return false;
    }
    // Set before the dismount is tried, so that the destructor gives the lock back if the dismount
    // fails.
    m_locked = true;
    if (!control(m_handle, FSCTL_DISMOUNT_VOLUME)) {
        error = "cannot dismount the volume: " + windowsError(GetLastError());
        return false;
    }
    return true;
}

RawVolume::~RawVolume() {
    if (m_locked) {
        control(m_handle, FSCTL_UNLOCK_VOLUME);
    }
    CloseHandle(m_handle);
}

// A short read counts as unreadable, so true means the whole sector lies within the volume.
bool RawVolume::readable(std::uint64_t sector, std::uint32_t bytesPerSector) {
    AlignedBuffer buffer(bytesPerSector);
    LARGE_INTEGER position;
    position.QuadPart = static_cast<LONGLONG>(sector * bytesPerSector);
    DWORD got = 0;
    return buffer.data != nullptr && SetFilePointerEx(m_handle, position, nullptr, FILE_BEGIN) &&
           ReadFile(m_handle, buffer.data, bytesPerSector, &got, nullptr) != 0 &&
           got == bytesPerSector;
}

VolumeGeometry RawVolume::geometry(std::string& error) {
    VolumeGeometry result;
    DISK_GEOMETRY disk{};
    // A failed query or a size below 512 keeps the default of 512, so the divisions by it cannot
    // meet a zero.
    if (queryDevice(m_handle, IOCTL_DISK_GET_DRIVE_GEOMETRY, disk) && disk.BytesPerSector >= 512) {
        result.bytesPerSector = disk.BytesPerSector;
    }
    PARTITION_INFORMATION_EX partition{};
    if (queryDevice(m_handle, IOCTL_DISK_GET_PARTITION_INFO_EX, partition)) {
        // The start is told in bytes: 1048576 with 512-byte sectors gives 2048. The sector size
        // must be settled before this.
        result.hiddenSectors = static_cast<std::uint32_t>(
            static_cast<std::uint64_t>(partition.StartingOffset.QuadPart) / result.bytesPerSector);
    }
    GET_LENGTH_INFORMATION length{};
    if (queryDevice(m_handle, IOCTL_DISK_GET_LENGTH_INFO, length) && length.Length.QuadPart > 0) {
        result.bytes = static_cast<std::uint64_t>(length.Length.QuadPart);
        return result;
    }
    // Where the length is not told, the last readable sector is: double the
    // bound until a read fails, then halve the gap.
    const std::uint32_t sector = result.bytesPerSector;
    if (!readable(0, sector)) {
        error = "the volume cannot be read: " + windowsError(GetLastError());
        return result;
    }
    std::uint64_t good = 0;
    std::uint64_t bad = 2048;
    // good is always a sector that was read and, once the loop ends, bad is one that was not. With
    // 5000 sectors, 2048 and 4096 read and 8192 fails; halving then ends at good 4999 and bad
    // 5000. Sectors count from 0, so the size is good + 1 of them.
    while (readable(bad, sector)) {
        good = bad;
        // Stops the doubling on a device that answers every read; bytes is still 0, which marks
        // the failure.
        if (bad > (std::uint64_t{1} << 40)) {
            error = "the size of the volume cannot be found";
            return result;
        }
        bad *= 2;
    }
    while (bad - good > 1) {
        const std::uint64_t middle = good + (bad - good) / 2;
        (readable(middle, sector) ? good : bad) = middle;
    }
    result.bytes = (good + 1) * sector;
    return result;
}

bool RawVolume::write(std::uint64_t offset, const std::uint8_t* data, std::size_t size) {
    AlignedBuffer buffer(size);
    if (buffer.data == nullptr) {
        return false;
    }
    // The caller's memory need not be aligned, so the data goes through the buffer.
    std::copy(data, data + size, buffer.data);
    LARGE_INTEGER position;
    position.QuadPart = static_cast<LONGLONG>(offset);
    DWORD written = 0;
    return SetFilePointerEx(m_handle, position, nullptr, FILE_BEGIN) &&
           WriteFile(m_handle, buffer.data, static_cast<DWORD>(size), &written, nullptr) != 0 &&
           written == size;
}

bool RawVolume::finish(std::string& error) {
    if (!FlushFileBuffers(m_handle)) {
        error = "cannot flush the volume: " + windowsError(GetLastError());
        return false;
    }
    // A failed unlock is not reported: m_locked stays set and the destructor tries again.
    if (m_locked && control(m_handle, FSCTL_UNLOCK_VOLUME)) {
        m_locked = false;
    }
    return true;
}

} // namespace fat32format
