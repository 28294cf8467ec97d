/*
 * Answers questions about block devices from sysfs, the loop driver and the first sectors of an
 * open descriptor. Device numbers are turned into sysfs directories, a graph walk follows
 * partition, holder and slave links between them, and what it meets is turned back into device
 * numbers. Nothing is cached: each call reads the kernel's state anew, so a repeated call sees
 * devices attached in between. A failed lookup comes out as an empty, zero or default result
 * rather than as an error.
 */
#include "format/fat32format/common/fat32format.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace fat32format {

namespace {

// Resolving the link matters twice: the parent of a partition's real directory is its disk, and
// one device has one path, which lets walk recognise directories it has already visited.
std::optional<fs::path> sysfsDirectory(dev_t device) {
    const fs::path link =
        "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
    std::error_code ec;
    fs::path dir = fs::canonical(link, ec);
    if (ec) {
        return std::nullopt;
    }
    return dir;
}

// The file holds text such as "8:1", read as major 8, colon, minor 1. A directory without it gives
// nullopt, and walk then goes on through it without recording a number.
std::optional<dev_t> deviceNumber(const fs::path& sysfsDir) {
    std::ifstream in(sysfsDir / "dev");
    unsigned maj = 0;
    unsigned min = 0;
    char colon = 0;
    if (!(in >> maj >> colon >> min) || colon != ':') {
        return std::nullopt;
    }
    return makedev(maj, min);
}

bool isPartition(const fs::path& sysfsDir) {
    std::error_code ec;
    return fs::exists(sysfsDir / "partition", ec);
}

std::vector<fs::path> partitionsOf(const fs::path& sysfsDir) {
    std::vector<fs::path> partitions;
    std::error_code ec;
    // With the error code, a directory that cannot be opened gives an end iterator, so the loop is
    // skipped instead of throwing.
    for (const fs::directory_entry& entry : fs::directory_iterator(sysfsDir, ec)) {
        if (entry.is_directory(ec) && isPartition(entry.path())) {
            partitions.push_back(entry.path());
        }
    }
    return partitions;
}

// holders/ and slaves/ hold links to the sysfs directories of the others.
std::vector<fs::path> linkedThrough(const fs::path& sysfsDir, const char* kind) {
    std::vector<fs::path> linked;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(sysfsDir / kind, ec)) {
        std::error_code resolveError;
        fs::path target = fs::canonical(entry.path(), resolveError);
        // A link whose target has gone since the listing is left out.
        if (!resolveError) {
            linked.push_back(std::move(target));
        }
    }
    return linked;
}

using Neighbours = std::function<std::vector<fs::path>(const fs::path&)>;

// Depth-first search over sysfs directories. The result begins as a copy of start, so a device
// without a sysfs directory still appears in it.
std::set<dev_t> walk(const std::set<dev_t>& start, const Neighbours& neighbours) {
    std::set<dev_t> seen = start;
    std::vector<fs::path> pending;
    for (dev_t device : start) {
        if (std::optional<fs::path> dir = sysfsDirectory(device)) {
            pending.push_back(*dir);
        }
    }
    std::set<fs::path> visited;
    while (!pending.empty()) {
        const fs::path dir = pending.back();
        pending.pop_back();
        // Links run both ways, from partition to disk and back, so without this check the walk
        // would not end.
        if (!visited.insert(dir).second) {
            continue;
        }
        for (const fs::path& next : neighbours(dir)) {
            if (std::optional<dev_t> device = deviceNumber(next)) {
                seen.insert(*device);
            }
            pending.push_back(next);
        }
    }
    return seen;
}

} // namespace

// Follows links in both directions. Starting at sda1 it reaches sda through the parent, then sda2
// as another partition of sda, and through holders and slaves whatever is stacked with either.
std::set<dev_t> connectedDevices(const std::set<dev_t>& start) {
    return walk(start, [](const fs::path& dir) {
        std::vector<fs::path> next = partitionsOf(dir);
        if (isPartition(dir)) {
            next.push_back(dir.parent_path());
        }
        for (const char* kind : {"holders", "slaves"}) {
            for (fs::path& linked : linkedThrough(dir, kind)) {
                next.push_back(std::move(linked));
            }
        }
        return next;
    });
}

// Goes upward only: without the parent and slaves steps of connectedDevices, a start at sda1
// reaches neither sda nor sda2.
std::set<dev_t> devicesOnTop(const std::set<dev_t>& start) {
    return walk(start, [](const fs::path& dir) {
        std::vector<fs::path> next = partitionsOf(dir);
        for (fs::path& holder : linkedThrough(dir, "holders")) {
            next.push_back(std::move(holder));
        }
        return next;
    });
}

// Looks only at direct links of the given devices, so a caller interested in the whole disk passes
// a set already widened by connectedDevices.
bool inStack(const std::set<dev_t>& devices) {
    for (dev_t device : devices) {
        const std::optional<fs::path> dir = sysfsDirectory(device);
        if (!dir) {
            continue;
        }
        if (!linkedThrough(*dir, "holders").empty() || !linkedThrough(*dir, "slaves").empty()) {
            return true;
        }
    }
    return false;
}

bool hasPartitions(dev_t device) {
    const std::optional<fs::path> dir = sysfsDirectory(device);
    return dir && !isPartition(*dir) && !partitionsOf(*dir).empty();
}

std::vector<LoopDevice> loopDevices() {
    std::vector<LoopDevice> loops;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator("/sys/block", ec)) {
        std::ifstream in(entry.path() / "loop" / "backing_file");
        std::string backingPath;
        const std::optional<dev_t> device = deviceNumber(entry.path());
        if (!std::getline(in, backingPath) || !device) {
            continue; // not a loop device, or one without a backing file
        }
        LoopDevice loop;
        loop.device = *device;
        loop.name = "/dev/" + entry.path().filename().string();
        // The loop driver tells the backing file's identity whatever its
        // path means in this mount namespace; the path is the fallback.
        const int fd = open(loop.name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        loop_info64 info{};
        if (fd >= 0 && ioctl(fd, LOOP_GET_STATUS64, &info) == 0) {
            loop.backingFile = static_cast<dev_t>(info.lo_device);
            loop.backingInode = static_cast<ino_t>(info.lo_inode);
            loop.backingDevice = static_cast<dev_t>(info.lo_rdevice);
        } else if (struct stat st{}; stat(backingPath.c_str(), &st) == 0) {
            loop.backingFile = st.st_dev;
            loop.backingInode = st.st_ino;
            loop.backingDevice = S_ISBLK(st.st_mode) ? st.st_rdev : 0;
        }
        // The descriptor may be open even when the ioctl failed and the path was used, so it is
        // closed after both branches.
        if (fd >= 0) {
            close(fd);
        }
        loops.push_back(std::move(loop));
    }
    return loops;
}

// Repeats until a pass adds nothing, because the listing order is arbitrary. With loop0 on sda1
// and loop1 on loop0, a pass meeting loop1 first misses it, adds loop0, and the next pass finds
// loop1. Devices in the start set are not returned.
std::vector<LoopDevice> loopsStackedOn(const std::set<dev_t>& devices, dev_t fileDevice,
                                       ino_t fileInode) {
    const std::vector<LoopDevice> all = loopDevices();
    std::vector<LoopDevice> stacked;
    std::set<dev_t> below = devices;
    // Loops on loops: go on until no further loop sits on what was found.
    for (bool grew = true; grew;) {
        grew = false;
        for (const LoopDevice& loop : all) {
            if (below.count(loop.device) != 0) {
                continue; // one of the start, or found already
            }
            // Inode numbers repeat across file systems, so both numbers must match.
            const bool onFile =
                fileInode != 0 && loop.backingFile == fileDevice && loop.backingInode == fileInode;
            const bool onDevice = loop.backingDevice != 0 && below.count(loop.backingDevice) != 0;
            if ((onFile || onDevice) && below.insert(loop.device).second) {
                stacked.push_back(loop);
                grew = true;
            }
        }
    }
    return stacked;
}

std::uint64_t partitionStart(dev_t device) {
    const std::optional<fs::path> dir = sysfsDirectory(device);
    if (!dir || !isPartition(*dir)) {
        return 0;
    }
    std::ifstream in(*dir / "start");
    std::uint64_t start = 0;
    return in >> start ? start : 0;
}

// The buffer covers the first logical sector and the start of the second: 1024 bytes for 512-byte
// sectors, 4608 for 4096-byte ones. A medium shorter than 512 bytes has no table.
bool partitionTableOnMedium(int fd, int sectorSize) {
    std::vector<unsigned char> head(std::size_t(sectorSize) + 512);
    const ssize_t got = pread(fd, head.data(), head.size(), 0);
    if (got < 512) {
        return false;
    }
    // The GPT header is in the second logical sector, at byte 512 or 4096 depending on the sector
    // size.
    if (got >= sectorSize + 8 && std::memcmp(head.data() + sectorSize, "EFI PART", 8) == 0) {
        return true;
    }
    // FAT boot sectors end in the same 55 AA signature as an MBR; the x86 jump they begin with
    // tells them apart.
    if (head[510] != 0x55 || head[511] != 0xAA || head[0] == 0xEB || head[0] == 0xE9) {
        return false; // no MBR, or a filesystem's boot sector
    }
    bool anyEntry = false;
    for (int entry = 0; entry < 4; ++entry) {
        // The four 16-byte entries start at 446, 462, 478 and 494 and end just before the
        // signature at 510. Byte 0 is the boot flag, byte 4 the partition type, where 0 means
        // unused.
        const unsigned char* e = head.data() + 446 + 16 * entry;
        // Another flag value means these bytes are not a partition table at all.
        if (e[0] != 0x00 && e[0] != 0x80) {
            return false;
        }
        anyEntry = anyEntry || e[4] != 0;
    }
    return anyEntry;
}

bool isReadOnly(int fd) {
    int readOnly = 0;
    return ioctl(fd, BLKROGET, &readOnly) == 0 && readOnly != 0;
}

int logicalSectorSize(int fd) {
    int size = 0;
    // The lower bound also keeps the result usable as a divisor.
    if (ioctl(fd, BLKSSZGET, &size) != 0 || size < 512) {
        return 512;
    }
    return size;
}

} // namespace fat32format
