/*
 * Answers two questions about a path: whether it is a plain, writable, unhidden file or folder,
 * and whether a folder has no entries. On FAT the DOS attributes decide; elsewhere a leading dot
 * and the owner's write bit do.
 */
#include "support/pathcheck.h"
#include "support/linux/uniquefd.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cstring>

namespace {

constexpr long kMsdosSuperMagic = 0x4d44;

// "/a/b/" gives "b"; "/" gives an empty name, which does not count as hidden.
std::string lastName(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

bool isOrdinaryEntry(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
        return false;
    }
    const bool folder = S_ISDIR(st.st_mode);
    if (!folder && !S_ISREG(st.st_mode)) {
        return false;
    }
    struct statfs fs {};
    if (::statfs(path.c_str(), &fs) == 0 && fs.f_type == kMsdosSuperMagic) {
        // The attribute query needs an open descriptor, so an entry that cannot be opened for
        // reading does not count as ordinary.
        const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0)));
        __u32 attributes = 0;
        if (fd.get() < 0 || ::ioctl(fd.get(), FAT_IOCTL_GET_ATTRIBUTES, &attributes) != 0) {
            return false;
        }
        if (attributes & (ATTR_RO | ATTR_HIDDEN | ATTR_SYS)) {
            return false;
        }
        // A written file carries the archive bit; one without it does not count.
        return folder || (attributes & ATTR_ARCH) != 0;
    }
    const std::string name = lastName(path);
    if (name.size() > 1 && name[0] == '.' && name != "..") {
        return false;
    }
    // Tests the owner's permission bit, not whether this process may write.
    return (st.st_mode & S_IWUSR) != 0;
}

bool isEmptyFolder(const std::string& path) {
    DIR* dir = ::opendir(path.c_str());
    // A folder that cannot be opened counts as not empty.
    if (dir == nullptr) {
        return false;
    }
    bool empty = true;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            empty = false;
            break;
        }
    }
    ::closedir(dir);
    return empty;
}
