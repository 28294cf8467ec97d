#pragma once

// The mount table as the kernel lists it in mountinfo.

#include "support/linux/mountlisting.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace volumes::detail {

struct MountEntry {
    std::string source; // device node, image file or a pseudo name such as "tmpfs"
    std::string target; // mount point, escapes decoded
    std::string fsType;
    std::string fsRoot; // the folder of the file system mounted there; "/" unless a bind
    int id = 0;         // the mount's ID
    unsigned major = 0; // the device the kernel reports for the mount
    unsigned minor = 0;
};

enum class MountSelection {
    All,
    // What the drive search needs: entries that may hold a disk's file system (see
    // mayBeDiskFileSystem()), and of a device already listed only the first later
    // mount of its whole file system ("/"), which beats an earlier bind of a folder.
    // The others are passed over before they are parsed, which on a table of
    // thousands of tmpfs, FUSE or bind mounts is most of the work.
    DriveCandidates,
};

// In table order; empty when the file cannot be read.
std::vector<MountEntry> readMountTable(const std::string& mountinfoPath,
                                       MountSelection selection = MountSelection::All);

// The two steps of readMountTable(): the text in one go, false when it cannot be
// read (sizeHint: the size of the last read, which the next one usually fits);
// then the entries it lists, nothing when libmount cannot parse it.
bool readTableText(const std::string& path, std::string& content, std::size_t sizeHint);
std::optional<std::vector<MountEntry>>
parseMountTable(std::string content, MountSelection selection, const std::string& mountinfoPath);

// The mounts that may hold a disk's file system, as "source mountpoint type"
// lines in table order with the kernel's escapes: from mountinfo and from the
// kernel's cheaper mountstats alike, so that equal text tells that no such
// mount came, went or moved. Every entry the drive search keeps is among them.
std::string diskMountsOfMountinfo(std::string_view mountinfo);
std::string diskMountsOfMountstats(std::string_view mountstats);

// The same mounts as "ID major:minor source mountpoint root" lines (mountinfo's
// IDs and escapes), from mountinfo and from the kernel's listing by ID alike,
// each in the order given (which on kernels with that listing is mountinfo's).
std::string diskMountRecordsOfMountinfo(std::string_view mountinfo);
std::string diskMountRecordsOf(const std::vector<ListedMount>& mounts);
// Whether a listed mount belongs in diskMountRecordsOf().
bool listedMountMayBeDisk(const ListedMount& mount);

// From the line's text alone: false only for a line that surely names no disk's
// file system (an anonymous device without a device node as its source, or FUSE
// other than fuseblk). A line it cannot read is kept, for the parser to judge.
bool mountLineMayBeDisk(std::string_view line);

} // namespace volumes::detail
