#pragma once

// The device to format, opened once: every check reads the descriptor, and
// the file system is written through it, so a name that points elsewhere
// later changes nothing.

#include "format/fat32format/common/fat32format.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include <sys/stat.h>
#include <sys/types.h>

namespace fat32format {

// Closes on destruction; moves only.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor();
    Descriptor(Descriptor&& other) noexcept : m_fd(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    int release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd = -1;
};

struct Target {
    std::string path; // absolute, symlinks resolved once
    Descriptor fd;    // read-only, for the checks
    struct stat status {};
    bool blockDevice = false;
    std::uint64_t bytes = 0;
    int sectorSize = 512;
    std::uint64_t partitionStart = 0; // in sectors of sectorSize
    std::set<dev_t> devices;          // the node's own number; none for an image
    // Loops whose backing is the image, the device or a device it is linked
    // to, and the loops on those.
    std::vector<LoopDevice> stackedLoops;
    std::string unusable; // non-empty: why it cannot be formatted
};

// nullopt with a reason when the path names nothing that could be opened
// and told apart as a block device or an image file.
std::optional<Target> openTarget(const std::string& device, std::string& error);

// A writable descriptor of the same open file, taken through the descriptor
// itself, never by name. A block device is claimed exclusively (O_EXCL): a
// mount or another formatter fails while it is held. Invalid, with errno
// set, when it cannot be written or is in use.
Descriptor openForWriting(const Target& target);

} // namespace fat32format
