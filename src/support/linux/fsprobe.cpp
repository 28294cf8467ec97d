/*
 * Opens a device or image through libblkid, runs one superblock probe and copies out type, version
 * and label. Failure at any step before the lookups, or an empty type, gives no result.
 */
#include "support/linux/fsprobe.h"

#include <blkid/blkid.h>
#include <memory>

namespace volumes::detail {

namespace {

struct ProbeFree {
    void operator()(blkid_struct_probe* probe) const { blkid_free_probe(probe); }
};

std::string lookup(blkid_probe probe, const char* name) {
    const char* value = nullptr;
    std::size_t length = 0;
    if (blkid_probe_lookup_value(probe, name, &value, &length) != 0 || !value)
        return {};
    // Copied because the value belongs to the probe, which is freed when probeFileSystem returns.
    std::string text(value, length);
    while (!text.empty() && text.back() == '\0') // the length counts the terminator
        text.pop_back();
    return text;
}

} // namespace

std::optional<ProbedFileSystem> probeFileSystem(const std::string& path) {
    std::unique_ptr<blkid_struct_probe, ProbeFree> probe(
        blkid_new_probe_from_filename(path.c_str()));
    if (!probe)
        return std::nullopt;
    blkid_probe_enable_superblocks(probe.get(), 1);
    // The flags choose which values the probe collects; a new lookup below needs its flag here
    // too.
    blkid_probe_set_superblocks_flags(probe.get(), BLKID_SUBLKS_LABEL | BLKID_SUBLKS_TYPE |
                                                       BLKID_SUBLKS_VERSION);
    // Only a clear answer counts: 1 is "nothing found", negative an error or ambivalence.
    if (blkid_do_safeprobe(probe.get()) != 0)
        return std::nullopt;
    // The order follows the fields of ProbedFileSystem: type, version, label.
    ProbedFileSystem result{lookup(probe.get(), "TYPE"), lookup(probe.get(), "VERSION"),
                            lookup(probe.get(), "LABEL")};
    if (result.type.empty())
        return std::nullopt;
    return result;
}

} // namespace volumes::detail
