// The mount-table reader and the drive filter on any bytes: every entry read
// has a mount point, and the drives found are distinct and come from entries
// that may hold a disk's file system.

#include "support/linux/mounteddrives.h"
#include "support/linux/mounttable.h"
#include "support/linux/sysfs.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// libmount reads files only: the input goes through one of our own.
std::string tableFile() {
    static const std::string path = [] {
        char name[] = "/tmp/fuzz_mounttable_XXXXXX";
        const int fd = ::mkstemp(name);
        check(fd >= 0);
        ::close(fd);
        return std::string(name);
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = tableFile();
    std::FILE* out = std::fopen(path.c_str(), "wb");
    check(out != nullptr);
    check(std::fwrite(data, 1, size, out) == size);
    std::fclose(out);

    const std::vector<volumes::detail::MountEntry> entries = volumes::detail::readMountTable(path);
    for (const volumes::detail::MountEntry& entry : entries) {
        check(!entry.target.empty());
    }
    // A system root without sysfs: nothing resolves, and nothing may break.
    const volumes::detail::Sysfs sysfs("/nonexistent-fuzz-root");
    const auto drives = volumes::detail::mountedDrives(entries, sysfs, "/nonexistent-fuzz-root");
    check(drives.empty());
    return 0;
}
