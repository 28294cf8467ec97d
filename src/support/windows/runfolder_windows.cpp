#include "support/runfolder.h"
#include "support/windows/ospath_windows.h"
#include "support/windows/win32errno.h"

#include <QStringList>

#include <cerrno>
#include <vector>

#include <aclapi.h>
#include <windows.h>

// The hold is a handle on the folder that does not let others delete it: no
// clean-up can open it for deletion while the run lives, and the system closes
// the handle when the process goes, however it ends. The hold itself has no
// delete access: listing the folder (FindFirstFileW) would not share with it.
namespace osfile {

namespace {

// Deeper than any folder of ours; stops a hostile tree from recursing without end.
constexpr int kMaxDepth = 16;
constexpr int kMaxAttempts = 32;
constexpr DWORD kHoldAccess = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | READ_CONTROL;
// Others may list and read; deleting or renaming it needs a share we do not give.
constexpr DWORD kHoldShare = FILE_SHARE_READ | FILE_SHARE_WRITE;

HANDLE handleOf(qintptr handle) {
    return reinterpret_cast<HANDLE>(handle);
}

QString joined(const QString& folder, const QString& name) {
    return folder +
           (folder.endsWith(u'/') || folder.endsWith(u'\\') ? QString() : QStringLiteral("/")) +
           name;
}

// The folder itself, never what a link or junction there points to.
HANDLE openFolder(const QString& path, DWORD access, DWORD share) {
    const HANDLE folder =
        CreateFileW(ospath::wide(path).c_str(), access, share, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (folder == INVALID_HANDLE_VALUE) {
        return folder;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(folder, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        CloseHandle(folder);
        return INVALID_HANDLE_VALUE;
    }
    return folder;
}

HANDLE openHeld(const QString& path) {
    return openFolder(path, kHoldAccess, kHoldShare);
}

// Whether no live run holds the folder: a run's hold refuses to share deletion.
bool deletable(const QString& path) {
    const HANDLE probe = openFolder(path, DELETE | FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    if (probe == INVALID_HANDLE_VALUE) {
        return false;
    }
    CloseHandle(probe);
    return true;
}

bool sameSid(PSID a, PSID b) {
    return a != nullptr && b != nullptr && IsValidSid(a) && IsValidSid(b) && EqualSid(a, b);
}

std::vector<char> tokenInformation(TOKEN_INFORMATION_CLASS kind) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return {};
    }
    DWORD size = 0;
    GetTokenInformation(token, kind, nullptr, 0, &size);
    std::vector<char> buffer(size);
    if (size == 0 || !GetTokenInformation(token, kind, buffer.data(), size, &size)) {
        buffer.clear();
    }
    CloseHandle(token);
    return buffer;
}

// This user made it: its owner is the user, or the owner this user's objects
// get (an elevated administrator's are owned by the Administrators group).
bool ownedByThisUser(HANDLE folder) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(folder, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                        nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
        return false;
    }
    const std::vector<char> user = tokenInformation(TokenUser);
    const std::vector<char> defaultOwner = tokenInformation(TokenOwner);
    const bool own =
        (!user.empty() &&
         sameSid(owner, reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid)) ||
        (!defaultOwner.empty() &&
         sameSid(owner, reinterpret_cast<const TOKEN_OWNER*>(defaultOwner.data())->Owner));
    LocalFree(descriptor);
    return own;
}

void removeContents(const QString& folder, int depth) {
    WIN32_FIND_DATAW entry{};
    const HANDLE search =
        FindFirstFileW(ospath::wide(joined(folder, QStringLiteral("*"))).c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        const QString name = ospath::fromWide(entry.cFileName);
        if (name == u"." || name == u"..") {
            continue;
        }
        const std::wstring path = ospath::wide(joined(folder, name));
        const DWORD attributes = entry.dwFileAttributes;
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            // A junction or folder link goes itself; what it points to stays.
            if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 && depth < kMaxDepth) {
                removeContents(joined(folder, name), depth + 1);
            }
            RemoveDirectoryW(path.c_str());
            continue;
        }
        if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
            SetFileAttributesW(path.c_str(), attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
        }
        DeleteFileW(path.c_str());
    } while (FindNextFileW(search, &entry));
    FindClose(search);
}

// Emptied while held, so that no other clean-up works in it meanwhile; the hold
// has to go before the folder can.
void removeHeld(const QString& path, HANDLE folder) {
    removeContents(path, 0);
    CloseHandle(folder);
    RemoveDirectoryW(ospath::wide(path).c_str());
}

} // namespace

RunFolder::RunFolder(QString parent, QString name, qintptr parentHandle, qintptr handle)
    : m_parent(std::move(parent)), m_name(std::move(name)), m_parentHandle(parentHandle),
      m_handle(handle) {
    m_path = joined(m_parent, m_name) + u'/';
}

std::unique_ptr<RunFolder> RunFolder::create(const QString& parent, const QString& prefix,
                                             int* error) {
    *error = EEXIST;
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        const QString name = newRunFolderName(prefix);
        const QString path = joined(parent, name);
        // Inherits the rights of the user's own profile folder.
        if (!CreateDirectoryW(ospath::wide(path).c_str(), nullptr)) {
            const DWORD failure = GetLastError();
            if (failure == ERROR_ALREADY_EXISTS) {
                continue;
            }
            *error = errnoFor(failure);
            return nullptr;
        }
        // Fails while a clean-up has it open; that one then removes it.
        const HANDLE folder = openHeld(path);
        if (folder == INVALID_HANDLE_VALUE) {
            // The next name is tried, and nothing is left of this one.
            *error = errnoFor(GetLastError());
            RemoveDirectoryW(ospath::wide(path).c_str());
            continue;
        }
        return std::unique_ptr<RunFolder>(
            new RunFolder(parent, name, -1, reinterpret_cast<qintptr>(folder)));
    }
    return nullptr;
}

RunFolder::~RunFolder() {
    removeHeld(m_path, handleOf(m_handle));
}

void removeEndedRunFolders(const QString& parent, const QString& prefix) {
    WIN32_FIND_DATAW entry{};
    const HANDLE search =
        FindFirstFileW(ospath::wide(joined(parent, prefix + u'*')).c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    QStringList candidates;
    do {
        const QString name = ospath::fromWide(entry.cFileName);
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
            (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
            isRunFolderName(name, prefix)) {
            candidates << name;
        }
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    for (const QString& name : candidates) {
        const QString path = joined(parent, name);
        // Only runs hold folders, each one it made itself under a new name: a
        // folder free now stays free.
        if (!deletable(path)) {
            continue;
        }
        const HANDLE folder = openHeld(path);
        if (folder == INVALID_HANDLE_VALUE) {
            continue;
        }
        if (ownedByThisUser(folder)) {
            removeHeld(path, folder);
        } else {
            CloseHandle(folder);
        }
    }
}

} // namespace osfile
