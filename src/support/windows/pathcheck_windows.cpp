#include "support/pathcheck.h"
#include "support/windows/widetext.h"

#include <windows.h>

namespace {

constexpr DWORD kFolder = FILE_ATTRIBUTE_DIRECTORY;
constexpr DWORD kArchive = FILE_ATTRIBUTE_ARCHIVE;

std::wstring withoutTrailingSeparator(std::wstring path) {
    // "E:\" stays as it is: the root is asked about as a folder.
    while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) {
        path.pop_back();
    }
    return path;
}

} // namespace

bool isOrdinaryEntry(const std::string& path) {
    winapi::QuietDriveErrors quiet;
    const std::wstring wide = withoutTrailingSeparator(winapi::widen(path));
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return false;
    }
    // Exactly a folder or exactly an archived file; read-only, hidden or
    // system entries count as missing. A drive root carries further bits
    // on some systems and is judged as a folder.
    const bool root = wide.size() == 3 && wide[1] == L':';
    if (root) {
        return (attributes & kFolder) != 0;
    }
    return attributes == kFolder || attributes == kArchive;
}

bool isEmptyFolder(const std::string& path) {
    winapi::QuietDriveErrors quiet;
    std::wstring pattern = winapi::widen(path);
    if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') {
        pattern.push_back(L'\\');
    }
    pattern.push_back(L'*');
    WIN32_FIND_DATAW entry{};
    HANDLE search = FindFirstFileW(pattern.c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) {
        return GetLastError() == ERROR_FILE_NOT_FOUND;
    }
    bool empty = true;
    do {
        const std::wstring name = entry.cFileName;
        if (name != L"." && name != L"..") {
            empty = false;
        }
    } while (empty && FindNextFileW(search, &entry));
    FindClose(search);
    return empty;
}
