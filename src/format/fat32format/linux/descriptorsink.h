#pragma once

#include "format/fat32layout/fat32writer.h"

namespace fat32format {

// The file system's structures written with pwrite to an open device or
// image, whatever name it has by now.
class DescriptorSink : public fat32::VolumeSink {
public:
    explicit DescriptorSink(int fd) : m_fd(fd) {}
    bool write(std::uint64_t offset, const std::uint8_t* data, std::size_t size) override;
    // Everything written is on the medium.
    bool flush();

private:
    int m_fd;
};

} // namespace fat32format
