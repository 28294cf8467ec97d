#include "support/linux/mounttable.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <libmount/libmount.h>
#include <memory>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <unordered_map>

namespace volumes::detail {

namespace {

struct TableUnref {
    void operator()(libmnt_table* table) const { mnt_unref_table(table); }
};
struct IterFree {
    void operator()(libmnt_iter* iter) const { mnt_free_iter(iter); }
};
struct FileClose {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

std::string text(const char* value) {
    return value ? std::string(value) : std::string();
}

// The table's size at the last read: the next one usually fits at once.
std::atomic<std::size_t> g_lastTableSize{64 * 1024};

bool readWhole(const std::string& path, std::string& content) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    content.resize(g_lastTableSize.load(std::memory_order_relaxed) + 4096);
    std::size_t used = 0;
    for (;;) {
        if (used == content.size())
            content.resize(content.size() * 2);
        const ssize_t n = ::read(fd, content.data() + used, content.size() - used);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        used += std::size_t(n);
    }
    ::close(fd);
    content.resize(used);
    g_lastTableSize.store(used, std::memory_order_relaxed);
    return true;
}

// The n-th field (from 0) of a line split at single spaces; empty past the end.
std::string_view field(std::string_view line, int n) {
    for (; n > 0; --n) {
        const std::size_t space = line.find(' ');
        if (space == std::string_view::npos)
            return {};
        line.remove_prefix(space + 1);
    }
    return line.substr(0, line.find(' '));
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

std::vector<MountEntry> entriesOf(libmnt_table* table) {
    std::vector<MountEntry> entries;
    std::unique_ptr<libmnt_iter, IterFree> iter(mnt_new_iter(MNT_ITER_FORWARD));
    if (!iter)
        return entries;
    entries.reserve(static_cast<std::size_t>(mnt_table_get_nents(table)));
    libmnt_fs* fs = nullptr;
    while (mnt_table_next_fs(table, iter.get(), &fs) == 0) {
        MountEntry entry;
        entry.source = text(mnt_fs_get_source(fs));
        entry.target = text(mnt_fs_get_target(fs));
        entry.fsType = text(mnt_fs_get_fstype(fs));
        entry.fsRoot = text(mnt_fs_get_root(fs));
        entry.id = mnt_fs_get_id(fs);
        const dev_t devno = mnt_fs_get_devno(fs);
        entry.major = major(devno);
        entry.minor = minor(devno);
        if (!entry.target.empty())
            entries.push_back(std::move(entry));
    }
    return entries;
}

// Per device number ("8:1"): whether the entry kept for it mounts the whole file
// system, after which nothing later of that device changes the drive.
void keepDriveCandidates(std::string& content) {
    std::unordered_map<std::string_view, bool> wholeSeen;
    std::string kept;
    kept.reserve(content.size());
    for (std::size_t start = 0; start < content.size();) {
        std::size_t end = content.find('\n', start);
        end = end == std::string::npos ? content.size() : end + 1;
        const std::string_view line(content.data() + start, end - start);
        start = end;
        if (!mountLineMayBeDisk(line))
            continue;
        const std::string_view device = field(line, 2);
        // Anonymous numbers are resolved by their source later; all of them stay.
        if (!startsWith(device, "0:") && !device.empty()) {
            const bool whole = field(line, 3) == "/";
            const auto [seen, fresh] = wholeSeen.try_emplace(device, whole);
            if (!fresh) {
                if (seen->second || !whole)
                    continue;
                seen->second = true;
            }
        }
        kept.append(line);
    }
    content = std::move(kept);
}

} // namespace

bool mountLineMayBeDisk(std::string_view line) {
    // ID, parent, device, root, mount point, options; then optional fields up to "-".
    const std::string_view device = field(line, 2);
    const std::string_view options = field(line, 5);
    const std::size_t colon = device.find(':');
    if (options.empty() || colon == std::string_view::npos)
        return true;
    const std::size_t separator =
        line.find(" - ", std::size_t(options.data() - line.data()) + options.size());
    if (separator == std::string_view::npos)
        return true;
    const std::string_view after = line.substr(separator + 3);
    const std::string_view type = field(after, 0);
    const std::string_view source = field(after, 1);
    // fuseblk sits on a real block device (ntfs-3g sticks); the other FUSE types do not.
    if (type == "fuse" || startsWith(type, "fuse.") || type == "fusectl")
        return false;
    // An anonymous device (tmpfs, proc, overlay, network) unless the source names a
    // device node, as btrfs reports it.
    return device.substr(0, colon) != "0" || startsWith(source, "/");
}

std::vector<MountEntry> readMountTable(const std::string& mountinfoPath, MountSelection selection) {
    std::string content;
    if (!readWhole(mountinfoPath, content))
        return {};
    if (selection == MountSelection::DriveCandidates)
        keepDriveCandidates(content);
    if (content.empty())
        return {};
    std::unique_ptr<libmnt_table, TableUnref> table(mnt_new_table());
    std::unique_ptr<std::FILE, FileClose> stream(::fmemopen(content.data(), content.size(), "r"));
    if (!table || !stream ||
        mnt_table_parse_stream(table.get(), stream.get(), mountinfoPath.c_str()) != 0)
        return {};
    return entriesOf(table.get());
}

} // namespace volumes::detail
