// A disk image that claims more room than its backing file has, served through FUSE
// on a regular file: bytes past the backing file's size wrap around onto its start,
// as a stick with a faked capacity does. A loop device on the image is then a block
// device that behaves like one.
//
//   orv_wrapdisk BACKING CLAIMED_BYTES IMAGE
//
// IMAGE must be an existing regular file; it shows CLAIMED_BYTES until the daemon
// ends (SIGTERM, or its parent ending). Every read and write goes to the backing file.

#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int g_backing = -1;
off_t g_capacity = 0;
off_t g_claimed = 0;

int getAttributes(const char* path, struct stat* st, fuse_file_info*) {
    std::memset(st, 0, sizeof *st);
    if (std::strcmp(path, "/") != 0) {
        return -ENOENT;
    }
    st->st_mode = S_IFREG | 0600;
    st->st_nlink = 1;
    st->st_size = g_claimed;
    return 0;
}

// No page cache of the image: every access reaches the wrap.
int openImage(const char*, fuse_file_info* info) {
    info->direct_io = 1;
    return 0;
}

int transfer(char* buffer, size_t length, off_t offset, bool writing) {
    if (offset >= g_claimed) {
        return 0;
    }
    length = std::min<size_t>(length, size_t(g_claimed - offset));
    size_t done = 0;
    while (done < length) {
        const off_t at = off_t((offset + off_t(done)) % g_capacity);
        const size_t part = std::min<size_t>(length - done, size_t(g_capacity - at));
        const ssize_t n = writing ? ::pwrite(g_backing, buffer + done, part, at)
                                  : ::pread(g_backing, buffer + done, part, at);
        if (n < 0) {
            return -errno;
        }
        if (n == 0) {
            break;
        }
        done += size_t(n);
    }
    return int(done);
}

int readImage(const char*, char* buffer, size_t length, off_t offset, fuse_file_info*) {
    return transfer(buffer, length, offset, false);
}

int writeImage(const char*, const char* buffer, size_t length, off_t offset, fuse_file_info*) {
    return transfer(const_cast<char*>(buffer), length, offset, true);
}

int syncImage(const char*, int, fuse_file_info*) {
    return ::fdatasync(g_backing) == 0 ? 0 : -errno;
}

int truncateImage(const char*, off_t, fuse_file_info*) {
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        return 2;
    }
    // Nothing of a test that died stays mounted.
    const pid_t parent = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) {
        return 1;
    }
    g_backing = ::open(argv[1], O_RDWR | O_CLOEXEC);
    struct stat backing {};
    if (g_backing < 0 || ::fstat(g_backing, &backing) != 0 || backing.st_size <= 0) {
        return 1;
    }
    g_capacity = backing.st_size;
    g_claimed = off_t(std::atoll(argv[2]));
    fuse_operations operations{};
    operations.getattr = getAttributes;
    operations.open = openImage;
    operations.read = readImage;
    operations.write = writeImage;
    operations.fsync = syncImage;
    operations.truncate = truncateImage;
    char foreground[] = "-f";
    char singleThread[] = "-s";
    char option[] = "-o";
    char allowOther[] = "allow_other";
    char* arguments[] = {argv[0], foreground, singleThread, option, allowOther, argv[3], nullptr};
    return fuse_main(6, arguments, &operations, nullptr);
}
