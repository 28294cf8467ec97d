/*
 * Turns sysfs directories into BlockDevice records and reads attributes through them. The lookups
 * and listings start from the sys directory an instance holds, while the attribute readers are
 * static and need just the directories stored in a record. A device that is not found gives
 * nullopt, a folder that cannot be listed gives an empty list, and an unreadable attribute reads
 * as empty text. naturalLess stands apart and orders device names.
 */
#include "support/linux/sysfs.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <limits>
#include <sstream>
#include <string_view>
#include <system_error>

namespace volumes::detail {

namespace fs = std::filesystem;

namespace {

std::string readAttribute(const fs::path& file) {
    // Attributes are one line of text.
    std::ifstream in(file);
    std::string value;
    std::getline(in, value);
    // Takes unsigned char because isspace is undefined for negative char values.
    const auto isBlank = [](unsigned char c) {
        return std::isspace(c) != 0;
    };
    // The reverse search stops at the last non-blank character and base() points just past it, so
    // the padding behind it goes. An all-blank value becomes empty.
    value.erase(std::find_if_not(value.rbegin(), value.rend(), isBlank).base(), value.end());
    value.erase(value.begin(), std::find_if_not(value.begin(), value.end(), isBlank));
    return value;
}

bool pathExists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

// A partition's directory sits inside its disk's directory and holds a "partition" file.
BlockDevice describe(const fs::path& dir) {
    BlockDevice device;
    device.dir = dir;
    device.name = dir.filename().string();
    device.diskDir = pathExists(dir / "partition") ? dir.parent_path() : dir;
    device.diskName = device.diskDir.filename().string();
    return device;
}

} // namespace

Sysfs::Sysfs(const std::string& sysroot) : m_sys(fs::path(sysroot) / "sys") {}

std::optional<BlockDevice> Sysfs::byNumber(unsigned major, unsigned minor) const {
    if (major == 0)
        return std::nullopt; // anonymous devices of tmpfs, proc, overlay and the like
    // One readlink instead of a component-wise canonical(): the link is relative
    // and points at the device's real directory.
    const fs::path links = m_sys / "dev" / "block";
    std::error_code ec;
    const fs::path target =
        fs::read_symlink(links / (std::to_string(major) + ":" + std::to_string(minor)), ec);
    if (ec)
        return std::nullopt;
    // A relative target is resolved against the link's own folder: ../../devices/x/block/sdb/sdb1
    // below /sys/dev/block becomes /sys/devices/x/block/sdb/sdb1. The real path matters, because
    // describe() takes a partition's disk from the parent directory.
    const fs::path dir = (target.is_absolute() ? target : links / target).lexically_normal();
    if (!fs::is_directory(dir, ec))
        return std::nullopt;
    return describe(dir);
}

std::optional<BlockDevice> Sysfs::byName(const std::string& name) const {
    // The name is joined to a disk's directory below, so a slash or a dot name could lead to some
    // other directory.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        return std::nullopt;
    for (const BlockDevice& disk : disks()) {
        if (disk.name == name)
            return disk;
        std::error_code ec;
        // "sdb1" is found as a sub-directory of disk sdb. The "partition" file tells it from
        // ordinary sub-directories such as "queue".
        if (fs::is_directory(disk.dir / name, ec) && pathExists(disk.dir / name / "partition"))
            return describe(disk.dir / name);
    }
    return std::nullopt;
}

std::vector<BlockDevice> Sysfs::disks() const {
    std::vector<BlockDevice> result;
    std::error_code ec;
    // On an error the loop ends and the disks gathered so far are returned; a missing block folder
    // gives an empty list.
    for (fs::directory_iterator it(m_sys / "block", ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code canonicalError;
        // Entries of sys/block are links. Resolving them gives the real directory, whose path
        // isVirtualOrMemoryCard() searches for devices/virtual.
        const fs::path dir = fs::canonical(it->path(), canonicalError);
        if (canonicalError || !fs::is_directory(dir, canonicalError))
            continue;
        BlockDevice disk;
        disk.dir = disk.diskDir = dir;
        disk.name = disk.diskName = it->path().filename().string();
        result.push_back(std::move(disk));
    }
    return result;
}

std::vector<BlockDevice> Sysfs::partitionsOf(const BlockDevice& disk) const {
    std::vector<BlockDevice> result;
    std::error_code ec;
    for (fs::directory_iterator it(disk.dir, ec), end; !ec && it != end; it.increment(ec)) {
        // Each entry has its own error code, so one unreadable entry is skipped without ending the
        // loop, which tests ec.
        std::error_code dirError;
        if (!it->is_directory(dirError) || !pathExists(it->path() / "partition"))
            continue;
        BlockDevice partition;
        partition.dir = it->path();
        partition.diskDir = disk.dir;
        partition.name = it->path().filename().string();
        partition.diskName = disk.name;
        result.push_back(std::move(partition));
    }
    return result;
}

bool Sysfs::isRemovable(const BlockDevice& device) {
    return readAttribute(device.diskDir / "removable") == "1";
}

std::uint64_t Sysfs::sizeBytes(const BlockDevice& device) {
    const std::string sectors = readAttribute(device.dir / "size");
    // stoull alone would accept a sign and stop quietly at trailing text: "-1" would wrap to a
    // huge count and "12x" would read as 12. Zero stands for an unknown size.
    if (sectors.empty() || !std::all_of(sectors.begin(), sectors.end(),
                                        [](unsigned char c) { return std::isdigit(c) != 0; }))
        return 0;
    constexpr std::uint64_t kSectorBytes = 512; // sysfs counts these whatever the disk's
    try {
        const std::uint64_t count = std::stoull(sectors);
        // A count no disk can have would wrap into a plausible size.
        if (count > std::numeric_limits<std::uint64_t>::max() / kSectorBytes)
            return 0;
        // For example, 2048 sectors give 1048576 bytes.
        return count * kSectorBytes;
    } catch (const std::exception&) {
        // stoull throws out_of_range when the digits do not fit its type.
        return 0;
    }
}

bool Sysfs::isVirtualOrMemoryCard(const BlockDevice& device) {
    // The kernel keeps devices without hardware below devices/virtual.
    const std::string dir = device.diskDir.lexically_normal().string();
    if (dir.find("/devices/virtual/") != std::string::npos)
        return true;
    // The disk's name is tested, so a partition such as mmcblk0p1 gets the answer of its disk,
    // mmcblk0.
    const std::string& name = device.diskName;
    for (const char* prefix : {"dm-", "md", "nbd", "loop", "ram", "zram", "mmcblk"}) {
        // rfind from position 0 can match just at the start, which makes it a prefix test; "zram"
        // therefore needs its own entry beside "ram".
        if (name.rfind(prefix, 0) == 0)
            return true;
    }
    return false;
}

std::string Sysfs::diskModel(const BlockDevice& device) {
    return readAttribute(device.diskDir / "device" / "model");
}

std::optional<std::pair<unsigned, unsigned>> Sysfs::diskNumber(const BlockDevice& device) {
    unsigned major = 0;
    unsigned minor = 0;
    char colon = 0;
    std::istringstream in(readAttribute(device.diskDir / "dev"));
    // "8:16" reads as 8, a colon and 16. Empty text from an unreadable attribute fails at the
    // first number.
    if (!(in >> major >> colon >> minor) || colon != ':')
        return std::nullopt;
    return std::pair{major, minor};
}

// Walks both names together, comparing digit runs as numbers and other characters one by one. For
// "sda2" and "sda10" the letters match, then 2 is compared with 10, so "sda2" comes first where
// plain text order would put it last.
bool naturalLess(const std::string& a, const std::string& b) {
    const auto digit = [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
    };
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (digit(a[i]) && digit(b[j])) {
            std::size_t iEnd = i;
            std::size_t jEnd = j;
            while (iEnd < a.size() && digit(a[iEnd]))
                ++iEnd;
            while (jEnd < b.size() && digit(b[jEnd]))
                ++jEnd;
            // Compare the numbers without converting them, so long runs cannot overflow.
            std::string_view x(a.data() + i, iEnd - i);
            std::string_view y(b.data() + j, jEnd - j);
            // One digit is kept, so "00" and "0" both become "0" and compare equal.
            while (x.size() > 1 && x.front() == '0')
                x.remove_prefix(1);
            while (y.size() > 1 && y.front() == '0')
                y.remove_prefix(1);
            // Without leading zeros the longer run is the larger number; runs of equal length
            // compare correctly as text.
            if (x.size() != y.size())
                return x.size() < y.size();
            if (x != y)
                return x < y;
            // Equal numbers may differ in length, as "01" and "1" do, so each index moves past its
            // own run.
            i = iEnd;
            j = jEnd;
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j];
        ++i;
        ++j;
    }
    // At least one name is used up here, and the one with nothing left goes first: "sda" before
    // "sda1".
    if (a.size() - i != b.size() - j)
        return a.size() - i < b.size() - j;
    return a < b; // equal under the natural order ("01" and "1"): keep it strict
}

} // namespace volumes::detail
