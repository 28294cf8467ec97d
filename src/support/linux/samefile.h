#pragma once

#include <QByteArray>

#include <fcntl.h>
#include <sys/stat.h>

namespace osfile {

inline bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The name in the folder still names the open file (or folder).
inline bool stillNamed(int folderFd, const QByteArray& name, int fd) {
    struct stat named {};
    struct stat open {};
    return ::fstatat(folderFd, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           ::fstat(fd, &open) == 0 && sameFile(named, open);
}

} // namespace osfile
