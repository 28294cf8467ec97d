/*
 * Answers questions about drives and volumes through Win32 calls. Names from callers first pass
 * through rootOf, so a bare letter and a full root reach Windows in the same form, and text goes
 * back through narrow. The service object keeps no state: each call asks the system afresh, and a
 * failed query gives an empty or default value instead of an error. fixedDrives builds on
 * driveRoots and driveType, and its letters can be handed to fixedDriveDetails, which combines
 * device and volume queries.
 */
#include "support/volumes.h"
#include "support/windows/widetext.h"

#include <cwctype>
#include <vector>

#include <windows.h>
#include <winioctl.h>

namespace volumes {

namespace {

using winapi::QuietDriveErrors;
using winapi::widen;

// "e:", "E:\" and "E:\" with a trailing NUL all name drive E.
std::wstring rootOf(const std::string& root) {
    std::wstring wide = widen(root);
    while (!wide.empty() && wide.back() == L'\0') {
        wide.pop_back();
    }
    // With a drive letter, whatever follows the colon is dropped: "e:\data" becomes "E:\" as well.
    // Other paths only gain a closing backslash, and an empty string stays empty.
    if (wide.size() >= 2 && wide[1] == L':') {
        return {static_cast<wchar_t>(std::towupper(wide[0])), L':', L'\\'};
    } else if (!wide.empty() && wide.back() != L'\\') {
        wide.push_back(L'\\');
    }
    return wide;
}

// A handle opened for queries only, closed with the object.
class DeviceHandle {
public:
    // Access 0 asks for neither reading nor writing, and sharing both lets the open succeed beside
    // programs that are using the volume.
    explicit DeviceHandle(const std::wstring& path)
        : m_handle(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr)) {}
    ~DeviceHandle() {
        if (valid()) {
            CloseHandle(m_handle);
        }
    }
    // A copy would close the same handle a second time.
    DeviceHandle(const DeviceHandle&) = delete;
    DeviceHandle& operator=(const DeviceHandle&) = delete;
    bool valid() const { return m_handle != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return m_handle; }

private:
    HANDLE m_handle;
};

// Builds the model name from the vendor and product texts in the device descriptor; empty if the
// query fails.
std::string storageModel(HANDLE device) {
    STORAGE_PROPERTY_QUERY query{};
    query.PropertyId = StorageDeviceProperty;
    query.QueryType = PropertyStandardQuery;
    std::vector<char> buffer(4096, 0);
    DWORD returned = 0;
    // The descriptor is a fixed header followed by its texts, so an answer shorter than the header
    // cannot be read as one.
    if (!DeviceIoControl(device, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, buffer.data(),
                         static_cast<DWORD>(buffer.size()), &returned, nullptr) ||
        returned < sizeof(STORAGE_DEVICE_DESCRIPTOR)) {
        return {};
    }
    const auto* descriptor = reinterpret_cast<const STORAGE_DEVICE_DESCRIPTOR*>(buffer.data());
    std::string model;
    const auto append = [&](DWORD offset) {
        // Offsets count from the start of the buffer. 0 means the device gives no such text, and
        // one at or past the returned size would point outside the answer.
        if (offset == 0 || offset >= returned) {
            return;
        }
        // The texts are NUL-terminated and often padded with blanks: "ACME    " and " Disk 1" join
        // to "ACME Disk 1". A text of blanks alone adds nothing, not even the separator.
        std::string part(buffer.data() + offset);
        while (!part.empty() && part.back() == ' ') {
            part.pop_back();
        }
        const auto first = part.find_first_not_of(' ');
        if (first == std::string::npos) {
            return;
        }
        if (!model.empty()) {
            model.push_back(' ');
        }
        model.append(part, first, std::string::npos);
    };
    append(descriptor->VendorIdOffset);
    append(descriptor->ProductIdOffset);
    return model;
}

class WindowsVolumes : public VolumeService {
public:
    std::vector<std::string> driveRoots() override {
        QuietDriveErrors quiet;
        // Asked for the length first, so any number of drives fits.
        std::vector<wchar_t> buffer(GetLogicalDriveStringsW(0, nullptr) + 1, L'\0');
        const DWORD length =
            GetLogicalDriveStringsW(static_cast<DWORD>(buffer.size()), buffer.data());
        std::vector<std::string> roots;
        // A length that does not fit means the list grew between the two calls; the buffer then
        // holds no usable list.
        if (length == 0 || length >= buffer.size()) {
            return roots;
        }
        // The entries stand one after another, each with its own NUL ("C:\", NUL, "E:\", NUL), and
        // an empty entry ends the list.
        for (const wchar_t* entry = buffer.data(); *entry != L'\0'; entry += wcslen(entry) + 1) {
            const std::string root = winapi::narrow(rootOf(winapi::narrow(entry)));
            // A: is the floppy drive of old, never a stick.
            if (root != "A:\\") {
                roots.push_back(root);
            }
        }
        return roots;
    }

    DriveType driveType(const std::string& root) override {
        QuietDriveErrors quiet;
        const UINT type = GetDriveTypeW(rootOf(root).c_str());
        // The cast relies on DriveType having the same numbers as the Win32 DRIVE_ constants, of
        // which DRIVE_RAMDISK is the highest.
        return type <= DRIVE_RAMDISK ? static_cast<DriveType>(type) : DriveType::Unknown;
    }

    DiskSpace diskSpace(const std::string& root) override {
        QuietDriveErrors quiet;
        ULARGE_INTEGER available{};
        ULARGE_INTEGER total{};
        ULARGE_INTEGER free{};
        if (!GetDiskFreeSpaceExW(rootOf(root).c_str(), &available, &total, &free)) {
            return {};
        }
        // Reports the free space of the whole volume; the available figure, which a user quota can
        // lower, is not used.
        return {total.QuadPart, free.QuadPart};
    }

    VolumeInformation volumeInformation(const std::string& root) override {
        QuietDriveErrors quiet;
        wchar_t label[MAX_PATH + 1] = {};
        wchar_t fileSystem[MAX_PATH + 1] = {};
        if (!GetVolumeInformationW(rootOf(root).c_str(), label, MAX_PATH + 1, nullptr, nullptr,
                                   nullptr, fileSystem, MAX_PATH + 1)) {
            return {};
        }
        return {winapi::narrow(label), winapi::narrow(fileSystem)};
    }

    // Fails, and so gives nullopt, when no readable volume is there, as with a card reader without
    // a card. The identity is the volume serial number, which formatting changes.
    std::optional<VolumeIdentity> mountedVolume(const std::string& root) override {
        QuietDriveErrors quiet;
        DWORD serial = 0;
        if (!GetVolumeInformationW(rootOf(root).c_str(), nullptr, 0, &serial, nullptr, nullptr,
                                   nullptr, 0)) {
            return std::nullopt;
        }
        return VolumeIdentity{serial, 0};
    }

    bool setVolumeLabel(const std::string& root, const std::string& label) override {
        QuietDriveErrors quiet;
        return SetVolumeLabelW(rootOf(root).c_str(), widen(label).c_str()) != 0;
    }

    // Fixed drives are offered by letter ("E:"), as the formatter takes them.
    std::vector<std::string> fixedDrives() override {
        std::vector<std::string> drives;
        for (const std::string& root : driveRoots()) {
            if (driveType(root) == DriveType::Fixed && root.size() >= 2) {
                // Cuts "E:\" down to "E:".
                drives.push_back(root.substr(0, 2));
            }
        }
        return drives;
    }

    FixedDriveDetails fixedDriveDetails(const std::string& drive) override {
        QuietDriveErrors quiet;
        FixedDriveDetails details;
        const std::wstring root = rootOf(drive);
        if (root.size() < 2) {
            return details;
        }
        // Gives \\.\E: without a closing backslash, which names the volume device; with one it
        // would name the root folder.
        DeviceHandle device(L"\\\\.\\" + root.substr(0, 2));
        if (device.valid()) {
            GET_LENGTH_INFORMATION length{};
            DWORD returned = 0;
            if (DeviceIoControl(device.get(), IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &length,
                                sizeof length, &returned, nullptr)) {
                details.sizeBytes = static_cast<std::uint64_t>(length.Length.QuadPart);
            }
            details.model = storageModel(device.get());
        }
        // The size is still 0 if the device could not be opened or the length query failed. The
        // file system's total then stands in; it can be somewhat smaller than the device.
        if (details.sizeBytes == 0) {
            details.sizeBytes = diskSpace(drive).total;
        }
        DWORD serial = 0;
        if (GetVolumeInformationW(root.c_str(), nullptr, 0, &serial, nullptr, nullptr, nullptr,
                                  0)) {
            // This is the volume's serial number, the same value mountedVolume reports, and not a
            // number of the physical disk.
            details.deviceNumber = serial;
        }
        return details;
    }
};

} // namespace

std::unique_ptr<VolumeService> makePlatformVolumes(const std::string& /*sysroot*/) {
    return std::make_unique<WindowsVolumes>();
}

} // namespace volumes
