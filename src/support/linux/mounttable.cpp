/*
 * Parses a mountinfo file with libmount and copies each entry into a plain MountEntry, so that the
 * result outlives the library's table. A failed allocation or parse gives an empty list.
 */
#include "support/linux/mounttable.h"

#include <libmount/libmount.h>
#include <memory>
#include <sys/sysmacros.h>

namespace volumes::detail {

namespace {

struct TableUnref {
    void operator()(libmnt_table* table) const { mnt_unref_table(table); }
};
struct IterFree {
    void operator()(libmnt_iter* iter) const { mnt_free_iter(iter); }
};

// libmount returns null for a field it lacks, and building a std::string from null is undefined.
std::string text(const char* value) {
    return value ? std::string(value) : std::string();
}

} // namespace

std::vector<MountEntry> readMountTable(const std::string& mountinfoPath) {
    std::vector<MountEntry> entries;
    std::unique_ptr<libmnt_table, TableUnref> table(mnt_new_table());
    std::unique_ptr<libmnt_iter, IterFree> iter(mnt_new_iter(MNT_ITER_FORWARD));
    if (!table || !iter || mnt_table_parse_file(table.get(), mountinfoPath.c_str()) != 0)
        return entries;

    entries.reserve(static_cast<std::size_t>(mnt_table_get_nents(table.get())));
    // Borrowed from the table, not owned: it must not be freed here.
    libmnt_fs* fs = nullptr;
    while (mnt_table_next_fs(table.get(), iter.get(), &fs) == 0) {
        MountEntry entry;
        entry.source = text(mnt_fs_get_source(fs));
        entry.target = text(mnt_fs_get_target(fs));
        entry.fsType = text(mnt_fs_get_fstype(fs));
        entry.fsRoot = text(mnt_fs_get_root(fs));
        entry.id = mnt_fs_get_id(fs);
        const dev_t devno = mnt_fs_get_devno(fs);
        entry.major = major(devno);
        entry.minor = minor(devno);
        // An entry without a mount point is left out, so callers can rely on a non-empty target.
        if (!entry.target.empty())
            entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace volumes::detail
