/*
 * Identifies a mounted volume by its serial number and drive type. identifyMount accepts a drive
 * root only, identifyFolder first finds the volume a folder lies on, and both end in
 * identityOfRoot.
 */
#include "support/mountidentity.h"
#include "support/windows/widetext.h"

#include <windows.h>

namespace volumes {

namespace {

// A removed stick takes its letter with it; another volume at the same
// letter has another serial number.
std::optional<MountIdentity> identityOfRoot(const std::wstring& root) {
    winapi::QuietDriveErrors quiet;
    DWORD serial = 0;
    if (!GetVolumeInformationW(root.c_str(), nullptr, 0, &serial, nullptr, nullptr, nullptr, 0)) {
        return std::nullopt;
    }
    return MountIdentity{serial, GetDriveTypeW(root.c_str()), 0};
}

} // namespace

std::optional<MountIdentity> identifyMount(const std::string& root, const std::string&) {
    const std::wstring wide = winapi::widen(root);
    // "E:\" and "E:/" pass; "E:" and "E:\dir" give nullopt.
    const bool driveRoot =
        wide.size() == 3 && wide[1] == L':' && (wide[2] == L'\\' || wide[2] == L'/');
    if (!driveRoot) {
        return std::nullopt;
    }
    return identityOfRoot({wide[0], L':', L'\\'});
}

std::optional<MountIdentity> identifyFolder(const std::string& folder) {
    winapi::QuietDriveErrors quiet;
    const std::wstring wide = winapi::widen(folder);
    // GetVolumePathNameW can answer for a path that does not exist, so the folder itself is looked
    // up first.
    if (wide.empty() || GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES) {
        return std::nullopt;
    }
    wchar_t volume[MAX_PATH + 1] = {};
    if (!GetVolumePathNameW(wide.c_str(), volume, MAX_PATH + 1)) {
        return std::nullopt;
    }
    return identityOfRoot(volume);
}

} // namespace volumes
