/*
 * Writes each buffer completely at its absolute offset, however pwrite splits it, and leaves
 * reaching the medium to a flush after the last write.
 */
#include "format/fat32format/linux/descriptorsink.h"

#include <cerrno>

#include <unistd.h>

namespace fat32format {

bool DescriptorSink::write(std::uint64_t offset, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = pwrite(m_fd, data, size, static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // Zero counts as failure, since retrying without progress could loop forever.
        if (written <= 0) {
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
        offset += static_cast<std::uint64_t>(written);
    }
    return true;
}

bool DescriptorSink::flush() {
    return fsync(m_fd) == 0;
}

} // namespace fat32format
