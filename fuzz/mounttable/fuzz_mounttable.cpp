// The mount-table reader and the drive filter on any bytes: every entry read
// has a mount point, and the drives found are distinct and come from entries
// that may hold a disk's file system. The disk mounts taken from the text as
// mountinfo and as mountstats are whole lines.

#include "support/linux/mounteddrives.h"
#include "support/linux/mounttable.h"
#include "support/linux/sysfs.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// libmount reads files only: the input goes through one of our own, in the
// temporary folder and removed when the run ends.
class TableFile {
public:
    TableFile() {
        const char* folder = std::getenv("TMPDIR");
        m_path = std::string(folder && *folder ? folder : "/tmp") + "/fuzz_mounttable_XXXXXX";
        const int fd = ::mkstemp(m_path.data());
        check(fd >= 0);
        ::close(fd);
    }
    ~TableFile() { ::unlink(m_path.c_str()); }
    TableFile(const TableFile&) = delete;
    TableFile& operator=(const TableFile&) = delete;
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

const std::string& tableFile() {
    static const TableFile file;
    return file.path();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = tableFile();
    std::FILE* out = std::fopen(path.c_str(), "wb");
    check(out != nullptr);
    check(std::fwrite(data, 1, size, out) == size);
    std::fclose(out);

    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const std::string& lines : {volumes::detail::diskMountsOfMountinfo(text),
                                     volumes::detail::diskMountsOfMountstats(text),
                                     volumes::detail::diskMountRecordsOfMountinfo(text)}) {
        check(lines.empty() || lines.back() == '\n');
    }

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
