/*
 * Answers each volume query from the first source available: the function the test has set, the
 * service behind m_real, or a fixed "nothing there" value. The choice is made anew on every call,
 * so a test can set or clear a function between two calls. takeInventory and mountedVolume differ
 * in the last step, where they fall back on the base class's own implementation.
 */
#include "support/overridablevolumes.h"

// m_real is read from m_own, which works because the class declares m_own first and members are
// initialised in that order.
OverridableVolumes::OverridableVolumes(const std::string& sysroot)
    : m_own(volumes::makePlatformVolumes(sysroot)), m_real(m_own.get()) {}

// m_own stays empty, so destroying this object leaves real alone.
OverridableVolumes::OverridableVolumes(volumes::VolumeService& real) : m_real(&real) {}

OverridableVolumes::OverridableVolumes() = default;

volumes::DriveInventory OverridableVolumes::gatheredInventory(volumes::InventoryParts parts) {
    // The qualified name bypasses virtual dispatch. An onTakeInventory function can therefore call
    // gatheredInventory() without ending up in itself again.
    return VolumeService::takeInventory(parts);
}

std::optional<volumes::VolumeIdentity>
OverridableVolumes::plainMountedVolume(const std::string& root) {
    return VolumeService::mountedVolume(root);
}

volumes::DriveInventory OverridableVolumes::takeInventory(volumes::InventoryParts parts) {
    if (onTakeInventory) {
        return onTakeInventory(parts);
    }
    // A real service builds the inventory from its own calls, so a function set for a single
    // query, such as onDriveType, does not show in it. A test that needs that can have
    // onTakeInventory return gatheredInventory().
    return m_real ? m_real->takeInventory(parts) : gatheredInventory(parts);
}

std::optional<volumes::VolumeIdentity> OverridableVolumes::mountedVolume(const std::string& root) {
    // Whatever the function returns is final: an empty optional means no volume and does not fall
    // through to the real service.
    if (onMountedVolume) {
        return onMountedVolume(root);
    }
    return m_real ? m_real->mountedVolume(root) : plainMountedVolume(root);
}

std::vector<std::string> OverridableVolumes::driveRoots() {
    if (onDriveRoots) {
        return onDriveRoots();
    }
    return m_real ? m_real->driveRoots() : std::vector<std::string>{};
}

volumes::DriveType OverridableVolumes::driveType(const std::string& root) {
    if (onDriveType) {
        return onDriveType(root);
    }
    return m_real ? m_real->driveType(root) : volumes::DriveType::NoRootDir;
}

volumes::DiskSpace OverridableVolumes::diskSpace(const std::string& root) {
    if (onDiskSpace) {
        return onDiskSpace(root);
    }
    return m_real ? m_real->diskSpace(root) : volumes::DiskSpace{};
}

volumes::VolumeInformation OverridableVolumes::volumeInformation(const std::string& root) {
    if (onVolumeInformation) {
        return onVolumeInformation(root);
    }
    return m_real ? m_real->volumeInformation(root) : volumes::VolumeInformation{};
}

bool OverridableVolumes::setVolumeLabel(const std::string& root, const std::string& label) {
    if (onSetVolumeLabel) {
        return onSetVolumeLabel(root, label);
    }
    // Without a real service the label counts as not set, so the caller sees a failure.
    return m_real && m_real->setVolumeLabel(root, label);
}

std::string OverridableVolumes::relabelDevice(const std::string& root) {
    if (onRelabelDevice) {
        return onRelabelDevice(root);
    }
    return m_real ? m_real->relabelDevice(root) : std::string();
}

std::vector<std::string> OverridableVolumes::fixedDrives() {
    if (onFixedDrives) {
        return onFixedDrives();
    }
    return m_real ? m_real->fixedDrives() : std::vector<std::string>{};
}

volumes::FixedDriveDetails OverridableVolumes::fixedDriveDetails(const std::string& drive) {
    if (onFixedDriveDetails) {
        return onFixedDriveDetails(drive);
    }
    // The value-initialised result stands for an unknown drive, as with diskSpace and
    // volumeInformation above.
    return m_real ? m_real->fixedDriveDetails(drive) : volumes::FixedDriveDetails{};
}
