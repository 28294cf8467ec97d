#include "support/linux/ospath_linux.h"
#include "support/linux/samefile.h"
#include "support/linux/uniquefd.h"
#include "support/runfolder.h"

#include <QList>

#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// The hold is an flock on the folder itself: the kernel drops it with the last
// descriptor, so a killed run's folder is free and a reused process number
// means nothing.
namespace osfile {

namespace {

// Deeper than any folder of ours; stops a hostile tree from using up descriptors.
constexpr int kMaxDepth = 16;
constexpr int kMaxAttempts = 32;

// The folder at the name, opened without following a link, when it is one and
// this user's.
int openOwnFolder(int parentFd, const QByteArray& name) {
    const int fd =
        ::openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
        ::close(fd);
        errno = EPERM;
        return -1;
    }
    return fd;
}

// Everything below the folder, through descriptors only; sub-folders on another
// file system (something mounted there) stay.
void removeContents(int folderFd, dev_t device, int depth) {
    const int listFd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0) {
        return;
    }
    DIR* dir = ::fdopendir(listFd);
    if (dir == nullptr) {
        ::close(listFd);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..") {
            continue;
        }
        struct stat info {};
        if (::fstatat(folderFd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        if (!S_ISDIR(info.st_mode)) {
            ::unlinkat(folderFd, name.constData(), 0);
            continue;
        }
        if (depth >= kMaxDepth || info.st_dev != device) {
            continue;
        }
        const UniqueFd sub(
            ::openat(folderFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat opened {};
        if (sub.get() < 0 || ::fstat(sub.get(), &opened) != 0 || !sameFile(info, opened)) {
            continue;
        }
        removeContents(sub.get(), device, depth + 1);
        ::unlinkat(folderFd, name.constData(), AT_REMOVEDIR);
    }
    ::closedir(dir);
}

void removeFolder(int parentFd, const QByteArray& name, int fd) {
    struct stat info {};
    if (!stillNamed(parentFd, name, fd) || ::fstat(fd, &info) != 0) {
        return;
    }
    removeContents(fd, info.st_dev, 0);
    ::unlinkat(parentFd, name.constData(), AT_REMOVEDIR);
}

} // namespace

RunFolder::RunFolder(QString parent, QString name, qintptr parentHandle, qintptr handle)
    : m_parent(std::move(parent)), m_name(std::move(name)), m_parentHandle(parentHandle),
      m_handle(handle) {
    m_path = m_parent + (m_parent.endsWith(u'/') ? QString() : QStringLiteral("/")) + m_name + u'/';
}

std::unique_ptr<RunFolder> RunFolder::create(const QString& parent, const QString& prefix,
                                             int* error) {
    const int parentFd =
        ::open(ospath::bytes(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0) {
        *error = errno;
        return nullptr;
    }
    UniqueFd parentHolder(parentFd);
    *error = EEXIST;
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        const QString name = newRunFolderName(prefix);
        const QByteArray native = ospath::bytes(name);
        if (::mkdirat(parentFd, native.constData(), 0700) != 0) {
            if (errno == EEXIST) {
                continue;
            }
            *error = errno;
            return nullptr;
        }
        // The umask may have taken the owner's own rights, reading included,
        // which the open needs. Nobody but this user (and root) can have put
        // anything else at the new name. A name taken by a clean-up before it
        // was held, or not to be used, leaves nothing: the next one is tried.
        int fd = -1;
        if (::fchmodat(parentFd, native.constData(), 0700, 0) != 0 ||
            (fd = openOwnFolder(parentFd, native)) < 0) {
            *error = errno;
            ::unlinkat(parentFd, native.constData(), AT_REMOVEDIR);
            continue;
        }
        // Without locks on this file system nobody can take the folder either.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            ::close(fd);
            continue;
        }
        if (!stillNamed(parentFd, native, fd)) {
            ::close(fd);
            continue;
        }
        return std::unique_ptr<RunFolder>(new RunFolder(parent, name, parentHolder.release(), fd));
    }
    return nullptr;
}

RunFolder::~RunFolder() {
    removeFolder(int(m_parentHandle), ospath::bytes(m_name), int(m_handle));
    ::close(int(m_handle));
    ::close(int(m_parentHandle));
}

void removeEndedRunFolders(const QString& parent, const QString& prefix) {
    const UniqueFd parentFd(
        ::open(ospath::bytes(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parentFd.get() < 0) {
        return;
    }
    QList<QByteArray> candidates;
    {
        const int listFd = ::openat(parentFd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* dir = listFd < 0 ? nullptr : ::fdopendir(listFd);
        if (dir == nullptr) {
            if (listFd >= 0) {
                ::close(listFd);
            }
            return;
        }
        while (const dirent* entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (isRunFolderName(ospath::fromBytes(name), prefix)) {
                candidates << name;
            }
        }
        ::closedir(dir);
    }
    for (const QByteArray& name : candidates) {
        struct stat named {};
        if (::fstatat(parentFd.get(), name.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISDIR(named.st_mode) || named.st_uid != ::geteuid()) {
            continue;
        }
        const UniqueFd fd(openOwnFolder(parentFd.get(), name));
        // A live run holds its lock; a file system without locks proves nothing.
        if (fd.get() < 0 || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
            continue;
        }
        removeFolder(parentFd.get(), name, fd.get());
    }
}

} // namespace osfile
