#include "support/volumes.h"

namespace volumes {

namespace {

// A root that contains a backslash gets one, others get a slash: "E:\x" becomes "E:\x\" and
// "/media/a" becomes "/media/a/". An empty root stays empty.
std::string withSeparator(std::string root) {
    if (!root.empty() && root.back() != '/' && root.back() != '\\')
        root.push_back(root.find('\\') != std::string::npos ? '\\' : '/');
    return root;
}

} // namespace

DriveInventory::DriveInventory(std::vector<Drive> drives, std::vector<FixedDrive> fixedDrives)
    : m_drives(std::move(drives)), m_fixedDrives(std::move(fixedDrives)) {
    m_byRoot.reserve(m_drives.size());
    for (std::size_t i = 0; i < m_drives.size(); ++i)
        m_byRoot.emplace(m_drives[i].root, i); // the first drive with a root keeps it
}

const Drive* DriveInventory::find(const std::string& root) const {
    if (root.empty())
        return nullptr;
    const auto it = m_byRoot.find(withSeparator(root));
    return it == m_byRoot.end() ? nullptr : &m_drives[it->second];
}

std::vector<std::string> DriveInventory::roots() const {
    std::vector<std::string> roots;
    roots.reserve(m_drives.size());
    for (const Drive& drive : m_drives)
        roots.push_back(drive.root);
    return roots;
}

DriveInventory VolumeService::takeInventory(InventoryParts parts) {
    std::vector<Drive> drives;
    if (includes(parts, InventoryParts::Drives)) {
        for (const std::string& root : driveRoots()) {
            Drive drive;
            drive.root = root;
            drive.type = driveType(root);
            drive.space = diskSpace(root);
            drive.volume = volumeInformation(root);
            drive.diskVolume = drive.type == DriveType::Removable ||
                               drive.type == DriveType::Fixed || drive.type == DriveType::CdRom;
            // Without a mounted volume the identity keeps its zero fields.
            if (const auto identity = mountedVolume(root))
                drive.identity = *identity;
            drives.push_back(std::move(drive));
        }
    }
    std::vector<FixedDrive> fixed;
    if (includes(parts, InventoryParts::FixedDrives)) {
        for (const std::string& name : fixedDrives())
            fixed.push_back({name, fixedDriveDetails(name)});
    }
    return DriveInventory(std::move(drives), std::move(fixed));
}

std::optional<VolumeIdentity> VolumeService::mountedVolume(const std::string& root) {
    if (root.empty() || driveType(root) == DriveType::NoRootDir)
        return std::nullopt;
    return VolumeIdentity{};
}

InventoryPtr takeDriveSnapshot(VolumeService& service) {
    return std::make_shared<const DriveInventory>(service.takeInventory(InventoryParts::Drives));
}

} // namespace volumes
