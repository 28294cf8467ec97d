/*
 * Reads the kernel's mount table and boils it down to the mounts that may hold a disk's file
 * system. readMountTable() takes the text in one go, thins it out line by line if asked to, and
 * leaves the parsing of the rest to libmount. The other functions never call libmount: they turn
 * mountinfo, mountstats or mounts listed by ID into plain text that can be compared to notice a
 * change. For that, the texts meant to be compared must agree byte for byte in field order,
 * escapes and the word for a missing source.
 */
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

// These deleters let unique_ptr release libmount's objects and the stream on every return path.
struct TableUnref {
    void operator()(libmnt_table* table) const { mnt_unref_table(table); }
};
struct IterFree {
    void operator()(libmnt_iter* iter) const { mnt_free_iter(iter); }
};
struct FileClose {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// libmount returns null for a field it does not have, which a std::string must not be built from.
std::string text(const char* value) {
    return value ? std::string(value) : std::string();
}

// The table's size at the last read: the next one usually fits at once.
std::atomic<std::size_t> g_lastTableSize{64 * 1024};

// The n-th field (from 0) of a line split at single spaces; empty past the end.
std::string_view field(std::string_view line, int n) {
    // Each round cuts off one field with its space, so two spaces in a row enclose an empty field.
    // For "36 25 8:1 /" and n = 2 two rounds leave "8:1 /", and the result is "8:1". The result is
    // a view into line, and callers use its position there.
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

// Calls use(line) for each line, without its newline.
template <typename Use> void forEachLine(std::string_view text, Use use) {
    // A last line without a newline is still passed on, and a newline at the very end does not
    // produce an extra empty line.
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        use(text.substr(0, end));
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
}

bool isFuse(std::string_view type) {
    // fuseblk sits on a real block device (ntfs-3g sticks); the other FUSE types do not.
    return type == "fuse" || startsWith(type, "fuse.") || type == "fusectl";
}

// File systems that never sit on a block device: the kernel gives each mount of
// them an anonymous device number.
bool isAnonymous(std::string_view type) {
    static constexpr std::string_view kTypes[] = {
        "tmpfs",      "proc",     "sysfs",     "devtmpfs",    "devpts",   "cgroup",   "cgroup2",
        "mqueue",     "overlay",  "autofs",    "securityfs",  "debugfs",  "tracefs",  "pstore",
        "bpf",        "configfs", "hugetlbfs", "binfmt_misc", "efivarfs", "ramfs",    "nsfs",
        "rpc_pipefs", "nfs",      "nfs4",      "cifs",        "smb3",     "selinuxfs"};
    for (std::string_view known : kTypes) {
        if (type == known)
            return true;
    }
    return false;
}

// Judged from what both listings show: every entry mountLineMayBeDisk() keeps is
// among them.
bool mayHoldDisk(std::string_view type, std::string_view source) {
    // A source that starts with "/" wins over the type list. The device number is not consulted,
    // as mountstats does not show it.
    return !isFuse(type) && (startsWith(source, "/") || !isAnonymous(type));
}

// As the kernel writes names into its text listings.
void appendEscaped(std::string& out, std::string_view text) {
    static constexpr char kDigits[] = "01234567";
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\\') {
            const auto byte = static_cast<unsigned char>(c);
            out += '\\';
            // Three octal digits, the top one from the two highest bits: a space is 32, so it
            // becomes \040.
            out += kDigits[byte >> 6];
            out += kDigits[(byte >> 3) & 7];
            out += kDigits[byte & 7];
        } else {
            out += c;
        }
    }
}

// Both key builders end up here, which keeps their lines the same in filter, field order and
// separators.
void appendDiskMount(std::string& key, std::string_view source, std::string_view point,
                     std::string_view type) {
    if (!mayHoldDisk(type, source))
        return;
    key.append(source).append(1, ' ').append(point).append(1, ' ').append(type).append(1, '\n');
}

// Copies everything out of libmount's table, so the entries outlive it. The list is also empty
// when no iterator can be allocated.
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
        // An entry without a mount point is of no use to a search by place and is left out.
        if (!entry.target.empty())
            entries.push_back(std::move(entry));
    }
    return entries;
}

// Per device number ("8:1"): whether the entry kept for it mounts the whole file
// system, after which nothing later of that device changes the drive.
void keepDriveCandidates(std::string& content) {
    // The keys are views into content, so content must not change until the loop is done; the kept
    // lines are therefore gathered in a string of their own.
    std::unordered_map<std::string_view, bool> wholeSeen;
    std::string kept;
    kept.reserve(content.size());
    for (std::size_t start = 0; start < content.size();) {
        std::size_t end = content.find('\n', start);
        // The newline stays part of the line, so kept lines can be joined as they are.
        end = end == std::string::npos ? content.size() : end + 1;
        const std::string_view line(content.data() + start, end - start);
        start = end;
        if (!mountLineMayBeDisk(line))
            continue;
        const std::string_view device = field(line, 2);
        // Anonymous numbers are resolved by their source later; all of them stay.
        if (!startsWith(device, "0:") && !device.empty()) {
            const bool whole = field(line, 3) == "/";
            // For a device mounted in the order "/sub", "/", "/", the first line is kept as new,
            // the second because it is the first to show the whole file system, and the third is
            // dropped. If "/" comes first, everything later of that device is dropped.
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

// A line with device 8:1 and type ext4 is kept, and so is 0:45 with type btrfs and source
// /dev/sdb1; 0:22 with type and source tmpfs is not. FUSE is ruled out before the device number is
// looked at.
bool mountLineMayBeDisk(std::string_view line) {
    // ID, parent, device, root, mount point, options; then optional fields up to "-".
    const std::string_view device = field(line, 2);
    const std::string_view options = field(line, 5);
    const std::size_t colon = device.find(':');
    // This check must come before the pointer subtraction below, which needs options to be a view
    // into line and not an empty default one.
    if (options.empty() || colon == std::string_view::npos)
        return true;
    // The search starts behind the options because a varying number of optional fields, possibly
    // none, stands before the separator.
    const std::size_t separator =
        line.find(" - ", std::size_t(options.data() - line.data()) + options.size());
    if (separator == std::string_view::npos)
        return true;
    const std::string_view after = line.substr(separator + 3);
    const std::string_view type = field(after, 0);
    const std::string_view source = field(after, 1);
    if (isFuse(type))
        return false;
    // An anonymous device (tmpfs, proc, overlay, network) unless the source names a
    // device node, as btrfs reports it.
    return device.substr(0, colon) != "0" || startsWith(source, "/");
}

bool readTableText(const std::string& path, std::string& content, std::size_t sizeHint) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The spare 4096 bytes take up a table that has grown a little and leave room for the last
    // read, the one that returns 0, without doubling the buffer.
    content.resize(sizeHint + 4096);
    std::size_t used = 0;
    for (;;) {
        // There must be room before each read: a read of zero bytes returns 0 and would pass for
        // the end of the file.
        if (used == content.size())
            content.resize(content.size() * 2);
        const ssize_t n = ::read(fd, content.data() + used, content.size() - used);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return false;
        }
        // Only a read of 0 ends the table; the kernel may hand it over in pieces, so a short read
        // does not.
        if (n == 0)
            break;
        used += std::size_t(n);
    }
    ::close(fd);
    content.resize(used);
    return true;
}

std::optional<std::vector<MountEntry>>
parseMountTable(std::string content, MountSelection selection, const std::string& mountinfoPath) {
    if (selection == MountSelection::DriveCandidates)
        keepDriveCandidates(content);
    // No lines left is a valid, empty table, unlike the nullopt below, which means that libmount
    // could not read the text.
    if (content.empty())
        return std::vector<MountEntry>{};
    std::unique_ptr<libmnt_table, TableUnref> table(mnt_new_table());
    // The stream reads from content's own memory, so content must stay unmoved and unchanged until
    // parsing is over.
    std::unique_ptr<std::FILE, FileClose> stream(::fmemopen(content.data(), content.size(), "r"));
    if (!table || !stream ||
        mnt_table_parse_stream(table.get(), stream.get(), mountinfoPath.c_str()) != 0)
        return std::nullopt;
    return entriesOf(table.get());
}

std::vector<MountEntry> readMountTable(const std::string& mountinfoPath, MountSelection selection) {
    std::string content;
    if (!readTableText(mountinfoPath, content, g_lastTableSize.load(std::memory_order_relaxed)))
        return {};
    // Stores the size of the full text, before the selection shortens it, since the next read has
    // to fit the full text again. Relaxed order is enough: a stale value costs only a resize or
    // some memory.
    g_lastTableSize.store(content.size(), std::memory_order_relaxed);
    // A table that cannot be parsed looks the same to the caller as an empty one; whoever must
    // tell them apart calls the two steps directly.
    return parseMountTable(std::move(content), selection, mountinfoPath)
        .value_or(std::vector<MountEntry>{});
}

// The line "36 25 8:1 / /mnt rw - ext4 /dev/sda1 rw" becomes "/dev/sda1 /mnt ext4". Lines without
// options or separator are skipped.
std::string diskMountsOfMountinfo(std::string_view mountinfo) {
    std::string key;
    forEachLine(mountinfo, [&key](std::string_view line) {
        // ID, parent, device, root, mount point, options; optional fields up to "-".
        const std::string_view point = field(line, 4);
        const std::string_view options = field(line, 5);
        if (options.empty())
            return;
        const std::size_t separator =
            line.find(" - ", std::size_t(options.data() - line.data()) + options.size());
        if (separator == std::string_view::npos)
            return;
        const std::string_view after = line.substr(separator + 3);
        appendDiskMount(key, field(after, 1), point, field(after, 0));
    });
    return key;
}

// The line "36 25 8:1 / /mnt rw - ext4 /dev/sda1 rw" becomes "36 8:1 /dev/sda1 /mnt /". The fields
// are copied with the kernel's escapes still in them.
std::string diskMountRecordsOfMountinfo(std::string_view mountinfo) {
    std::string records;
    forEachLine(mountinfo, [&records](std::string_view line) {
        if (line.empty() || !mountLineMayBeDisk(line))
            return;
        const std::string_view options = field(line, 5);
        const std::size_t separator =
            options.empty()
                ? std::string_view::npos
                : line.find(" - ", std::size_t(options.data() - line.data()) + options.size());
        if (separator == std::string_view::npos) {
            records.append(line).append(1, '\n'); // matches nothing listed by ID
            return;
        }
        const std::string_view source = field(line.substr(separator + 3), 1);
        records.append(field(line, 0)).append(1, ' ').append(field(line, 2)).append(1, ' ');
        // diskMountRecordsOf() writes the same "none" for an empty source; the two must change
        // together or equal tables would compare as different.
        records.append(source.empty() ? std::string_view("none") : source).append(1, ' ');
        records.append(field(line, 4)).append(1, ' ').append(field(line, 3)).append(1, '\n');
    });
    return records;
}

// The counterpart of mountLineMayBeDisk() for mounts listed by ID: major 0 is the anonymous
// device. When the kernel has not told the source it is empty, and the major number alone decides.
bool listedMountMayBeDisk(const ListedMount& mount) {
    return !isFuse(mount.type) && (mount.major != 0 || startsWith(mount.source, "/"));
}

// The mounts must come from statMount() with withPlace set, otherwise mount point and root are
// blank in the records.
std::string diskMountRecordsOf(const std::vector<ListedMount>& mounts) {
    std::string records;
    for (const ListedMount& mount : mounts) {
        if (!listedMountMayBeDisk(mount))
            continue;
        // The old ID goes in, not the unique one, because it is the one that mountinfo shows.
        records.append(std::to_string(mount.oldId)).append(1, ' ');
        records.append(std::to_string(mount.major)).append(1, ':');
        records.append(std::to_string(mount.minor)).append(1, ' ');
        // The strings are escaped here to match mountinfo's text: "/media/My Disk" is written as
        // "/media/My\040Disk". The escapes also keep a space or newline in a name from breaking up
        // the record.
        appendEscaped(records, mount.source.empty() ? std::string_view("none") : mount.source);
        records.append(1, ' ');
        appendEscaped(records, mount.mountPoint);
        records.append(1, ' ');
        appendEscaped(records, mount.root);
        records.append(1, '\n');
    }
    return records;
}

std::string diskMountsOfMountstats(std::string_view mountstats) {
    std::string key;
    forEachLine(mountstats, [&key](std::string_view line) {
        // "device SOURCE mounted on POINT with fstype TYPE", or "no device mounted on ..."
        // for a mount without a source, which mountinfo shows as "none". Statistics
        // of network mounts follow on lines of their own.
        std::string_view source;
        if (startsWith(line, "device ")) {
            line.remove_prefix(7);
            source = field(line, 0);
            // The space after the source stays in place, because the next prefix to be matched
            // begins with it. The same holds after the mount point.
            line.remove_prefix(source.size());
        } else if (startsWith(line, "no device")) {
            source = "none";
            line.remove_prefix(9);
        } else {
            return;
        }
        if (!startsWith(line, " mounted on "))
            return;
        line.remove_prefix(12);
        const std::string_view point = field(line, 0);
        line.remove_prefix(point.size());
        if (!startsWith(line, " with fstype "))
            return;
        // Takes the type only up to the next space, as network mounts have a statistics version
        // after it on the same line.
        appendDiskMount(key, source, point, field(line.substr(13), 0));
    });
    return key;
}

} // namespace volumes::detail
