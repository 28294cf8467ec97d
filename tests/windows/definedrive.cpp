// Test helper run under Wine: makes a folder or a block device a drive
// letter through Wine's mount manager, as Wine's own configuration does.
//   definedrive LETTER removable|fixed|cdrom|network|ramdisk [UNIX-FOLDER [UNIX-DEVICE]]
//   definedrive LETTER none          (removes the letter)

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>
#include <winioctl.h>

namespace {

// Wine's own control code and request layout; Windows has neither.
constexpr DWORD kDefineUnixDrive =
    CTL_CODE(0x6d, 32, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS);

// Fixed header of the request, followed in the same buffer by the NUL-terminated folder and device
// strings. Offsets count bytes from the start of the buffer, and 0 means the string was not given.
// Field order and sizes must stay as they are, since the mount manager reads the raw bytes.
struct UnixDriveRequest {
    ULONG size;
    ULONG type;
    ULONG fsType;
    DWORD serial;
    ULONGLONG unixDevice;
    WCHAR letter;
    USHORT mountPointOffset;
    USHORT deviceOffset;
    USHORT labelOffset;
};

// Gives -1 for an unknown name, which main() turns into the usage message; the DRIVE_ constants
// are not negative.
int typeOf(const std::string& name) {
    if (name == "removable") {
        return DRIVE_REMOVABLE;
    }
    if (name == "fixed") {
        return DRIVE_FIXED;
    }
    if (name == "cdrom") {
        return DRIVE_CDROM;
    }
    if (name == "network") {
        return DRIVE_REMOTE;
    }
    if (name == "ramdisk") {
        return DRIVE_RAMDISK;
    }
    if (name == "none") {
        return DRIVE_NO_ROOT_DIR;
    }
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 5 || std::strlen(argv[1]) != 1 || typeOf(argv[2]) < 0) {
        std::fprintf(stderr, "usage: definedrive LETTER TYPE [UNIX-FOLDER [UNIX-DEVICE]]\n");
        return 2;
    }
    const std::string folder = argc > 3 ? argv[3] : "";
    const std::string device = argc > 4 ? argv[4] : "";
    // The 2 extra bytes hold the terminators. With the 32-byte header, "/mnt/a" and "/dev/sdb"
    // need 32 + 6 + 8 + 2 = 48 bytes: the folder starts at 32 and the device at 39.
    std::vector<char> buffer(sizeof(UnixDriveRequest) + folder.size() + device.size() + 2, 0);
    UnixDriveRequest request{};
    request.size = static_cast<ULONG>(buffer.size());
    request.type = static_cast<ULONG>(typeOf(argv[2]));
    // Setting bit 0x20 turns an upper-case letter into lower case, 'E' (0x45) into 'e' (0x65), and
    // leaves lower case alone.
    request.letter = static_cast<WCHAR>(argv[1][0] | 0x20);
    std::size_t at = sizeof request;
    if (!folder.empty()) {
        request.mountPointOffset = static_cast<USHORT>(at);
        std::memcpy(buffer.data() + at, folder.c_str(), folder.size() + 1);
        at += folder.size() + 1;
    }
    if (!device.empty()) {
        request.deviceOffset = static_cast<USHORT>(at);
        std::memcpy(buffer.data() + at, device.c_str(), device.size() + 1);
    }
    // Copied last, because the offsets are known only once the strings are placed.
    std::memcpy(buffer.data(), &request, sizeof request);

    HANDLE manager =
        CreateFileW(L"\\\\.\\MountPointManager", GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (manager == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "definedrive: no mount manager (error %lu)\n", GetLastError());
        return 1;
    }
    DWORD returned = 0;
    const BOOL ok =
        DeviceIoControl(manager, kDefineUnixDrive, buffer.data(), static_cast<DWORD>(buffer.size()),
                        nullptr, 0, &returned, nullptr);
    // Fetched before CloseHandle(), which could overwrite the error code.
    const DWORD error = GetLastError();
    CloseHandle(manager);
    if (!ok) {
        std::fprintf(stderr, "definedrive: the mount manager refused (error %lu)\n", error);
        return 1;
    }
    return 0;
}
