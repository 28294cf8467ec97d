/*
 * Opens the target read-only, fills in its size, sectors and any reason for refusal from that
 * descriptor, and later obtains a second, writable descriptor for the same object. openTarget must
 * succeed first, since openForWriting goes through its descriptor and compares against its saved
 * status. A target that opens but must not be formatted is still returned, with the reason in
 * unusable.
 */
#include "format/fat32format/linux/target.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/openat2.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace fat32format {

Descriptor::~Descriptor() {
    if (m_fd >= 0) {
        close(m_fd);
    }
}

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
    // Without this test, a self-move would close the descriptor it is meant to keep.
    if (this != &other) {
        if (m_fd >= 0) {
            close(m_fd);
        }
        m_fd = other.release();
    }
    return *this;
}

namespace {

// The resolved path, refusing any symbolic link met on the way: a link put
// in place after the resolution is not followed. Read-only: a mounted disk
// can be looked at, and it is written only through the claim.
int openResolved(const std::string& path) {
    // Zeroed because openat2 rejects a nonzero mode when no file is being created.
    open_how how{};
    how.flags = O_RDONLY | O_CLOEXEC | O_NOCTTY;
    how.resolve = RESOLVE_NO_SYMLINKS;
    const long fd = syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
    if (fd >= 0 || errno != ENOSYS) {
        return static_cast<int>(fd);
    }
    // Kernels before 5.6: the last component at least; the checks below
    // read what was opened, whatever the name pointed to.
    return open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
}

// The sector size is read first, as the partition start and the search for a partition table both
// depend on it.
void describeBlockDevice(Target& target) {
    const int fd = target.fd.get();
    target.sectorSize = logicalSectorSize(fd);
    std::uint64_t bytes = 0;
    if (ioctl(fd, BLKGETSIZE64, &bytes) == 0) {
        target.bytes = bytes;
    }
    // A start of 2048 units on a disk with 4096-byte sectors becomes 2048 * 512 / 4096 = 256.
    target.partitionStart =
        partitionStart(target.status.st_rdev) * 512 / static_cast<std::uint64_t>(target.sectorSize);
    target.devices.insert(target.status.st_rdev);
    if (isReadOnly(fd)) {
        target.unusable = target.path + " cannot be written (read-only device)";
    } else if (hasPartitions(target.status.st_rdev) ||
               partitionTableOnMedium(fd, target.sectorSize)) {
        target.unusable =
            target.path + " is a whole disk with a partition table; format one of its partitions";
    }
}

// The sector size stays at its default of 512 and devices stays empty, so loops on an image are
// found by its inode instead.
void describeImage(Target& target) {
    target.bytes = static_cast<std::uint64_t>(target.status.st_size);
    if (partitionTableOnMedium(target.fd.get(), target.sectorSize)) {
        target.unusable =
            target.path + " is a whole disk with a partition table; format one of its partitions";
    }
}

} // namespace

std::optional<Target> openTarget(const std::string& device, std::string& error) {
    char resolved[PATH_MAX];
    if (realpath(device.c_str(), resolved) == nullptr) {
        error = device + ": no such device or file";
        return std::nullopt;
    }
    Target target;
    target.path = resolved;
    target.fd = Descriptor(openResolved(target.path));
    if (!target.fd.valid()) {
        // Saved because the stat below may overwrite errno.
        const int openError = errno;
        struct stat st {};
        // Some wrong kinds, such as a socket, already fail to open; this only picks the clearer
        // message.
        if (openError == EISDIR ||
            (stat(target.path.c_str(), &st) == 0 && !S_ISBLK(st.st_mode) && !S_ISREG(st.st_mode))) {
            error = target.path + ": neither a block device nor an image file";
        } else {
            error = target.path + " cannot be opened (" + std::strerror(openError) + ")";
        }
        return std::nullopt;
    }
    if (fstat(target.fd.get(), &target.status) != 0) {
        error = target.path + ": cannot be read";
        return std::nullopt;
    }
    if (S_ISBLK(target.status.st_mode)) {
        target.blockDevice = true;
        describeBlockDevice(target);
    } else if (S_ISREG(target.status.st_mode)) {
        describeImage(target);
    } else {
        // A directory can be opened read-only and is turned away here.
        error = target.path + ": neither a block device nor an image file";
        return std::nullopt;
    }
    return target;
}

Descriptor openForWriting(const Target& target) {
    // The descriptor's own link in /proc leads to the open file, not to a
    // name someone could replace.
    const std::string self = "/proc/self/fd/" + std::to_string(target.fd.get());
    // Without O_CREAT, O_EXCL has a defined meaning only for block devices, so an image is opened
    // without a claim.
    const int exclusive = target.blockDevice ? O_EXCL : 0;
    Descriptor claimed(open(self.c_str(), O_RDWR | exclusive | O_CLOEXEC | O_NOCTTY));
    if (!claimed.valid()) {
        return claimed;
    }
    struct stat st {};
    if (fstat(claimed.get(), &st) != 0 || st.st_ino != target.status.st_ino ||
        st.st_dev != target.status.st_dev || st.st_rdev != target.status.st_rdev) {
        // A successful fstat sets no errno, yet the caller prints one as the reason.
        errno = ESTALE;
        return {};
    }
    return claimed;
}

} // namespace fat32format
