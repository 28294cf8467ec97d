// The sysfs attribute readers on any bytes: the input, cut at NUL bytes,
// becomes a disk's size, removable flag and model. A size is a whole number of
// sectors or 0, and the natural order of device names stays a strict order.

#include "fuzzinput.h"
#include "support/linux/sysfs.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

std::string diskDir() {
    static const std::string dir = [] {
        char name[] = "/tmp/fuzz_sysfsattrs_XXXXXX";
        check(::mkdtemp(name) != nullptr);
        const std::string disk = std::string(name) + "/sdb";
        check(::mkdir(disk.c_str(), 0700) == 0);
        check(::mkdir((disk + "/device").c_str(), 0700) == 0);
        return disk;
    }();
    return dir;
}

void writeAttribute(const std::string& path, const std::string& content) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    check(out != nullptr);
    check(std::fwrite(content.data(), 1, content.size(), out) == content.size());
    std::fclose(out);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> pieces = fuzzinput::splitAtNul(data, size);
    pieces.resize(std::max<std::size_t>(pieces.size(), 3));
    const std::string dir = diskDir();
    writeAttribute(dir + "/size", pieces[0]);
    writeAttribute(dir + "/removable", pieces[1]);
    writeAttribute(dir + "/device/model", pieces[2]);

    volumes::detail::BlockDevice disk;
    disk.name = disk.diskName = "sdb";
    disk.dir = disk.diskDir = dir;
    check(volumes::detail::Sysfs::sizeBytes(disk) % 512 == 0);
    (void)volumes::detail::Sysfs::isRemovable(disk);
    const std::string model = volumes::detail::Sysfs::diskModel(disk);
    check(model.find('\n') == std::string::npos);
    check(model.empty() || (model.front() != ' ' && model.back() != ' '));

    for (const std::string& a : pieces) {
        check(!volumes::detail::naturalLess(a, a));
        for (const std::string& b : pieces) {
            check(!(volumes::detail::naturalLess(a, b) && volumes::detail::naturalLess(b, a)));
        }
    }
    return 0;
}
