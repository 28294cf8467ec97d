/*
 * Finds a volume's label and type by trying sources in turn, stopping at the first that knows the
 * type. The udev properties come first, then a superblock probe, then the mount table's type with
 * an empty label. Each result passes through windowsFileSystemName.
 */
#include "support/linux/fsidentify.h"

#include "support/linux/fsprobe.h"
#include "support/linux/udevprops.h"

#include <optional>

namespace volumes::detail {

namespace {

// A FAT version other than "FAT32", including an empty one, reads as "FAT". Unlisted types such as
// "ext4" pass through unchanged.
std::string windowsFileSystemName(const std::string& type, const std::string& version) {
    if (isFatType(type))
        return version == "FAT32" ? "FAT32" : "FAT";
    if (type == "exfat")
        return "exFAT";
    if (type == "ntfs" || type == "ntfs3")
        return "NTFS";
    return type;
}

// The test uses the mount's own source, since a pseudo name such as "tmpfs" has no superblock to
// read; the probe opens hostSource.
std::optional<ProbedFileSystem> probeSource(const MountEntry& mount,
                                            const std::string& hostSource) {
    if (mount.source.empty() || mount.source.front() != '/')
        return std::nullopt;
    return probeFileSystem(hostSource);
}

} // namespace

bool isFatType(const std::string& type) {
    return type == "vfat" || type == "msdos" || type == "fat";
}

VolumeInformation identifyVolume(const std::string& sysroot, unsigned major, unsigned minor,
                                 const MountEntry& mount, const std::string& hostSource) {
    const UdevProperties udev = udevProperties(sysroot, major, minor);
    const auto property = [&udev](const char* name) {
        const auto it = udev.find(name);
        return it == udev.end() ? std::string() : it->second;
    };
    std::string type = property("ID_FS_TYPE");
    if (!type.empty()) {
        std::string version = property("ID_FS_VERSION");
        // The encoded label wins whenever its key exists, even with an empty value.
        const std::string label = udev.count("ID_FS_LABEL_ENC")
                                      ? decodeUdevEscapes(property("ID_FS_LABEL_ENC"))
                                      : property("ID_FS_LABEL");
        // Without a version FAT32 would be shown as "FAT", so the probe fills in just that; type
        // and label stay udev's.
        if (isFatType(type) && version.empty()) {
            if (const auto probed = probeSource(mount, hostSource))
                version = probed->version;
        }
        return {label, windowsFileSystemName(type, version)};
    }
    if (const auto probed = probeSource(mount, hostSource))
        return {probed->label, windowsFileSystemName(probed->type, probed->version)};
    return {{}, windowsFileSystemName(mount.fsType, {})};
}

} // namespace volumes::detail
