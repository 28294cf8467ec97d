#pragma once

// A volume service for tests: every call goes to a real service (the
// platform's below a fixture root, or one the test owns) unless the test has
// set the matching on...() to answer it instead. Without a real service, a call
// nobody overrides answers "nothing there".

#include "support/volumes.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class OverridableVolumes : public volumes::VolumeService {
public:
    // The platform's service below sysroot.
    explicit OverridableVolumes(const std::string& sysroot);
    // Forwards to real, which must outlive this service.
    explicit OverridableVolumes(volumes::VolumeService& real);
    // Forwards nowhere.
    OverridableVolumes();

    std::function<volumes::DriveInventory(volumes::InventoryParts)> onTakeInventory;
    std::function<std::optional<volumes::VolumeIdentity>(const std::string&)> onMountedVolume;
    std::function<std::vector<std::string>()> onDriveRoots;
    std::function<volumes::DriveType(const std::string&)> onDriveType;
    std::function<volumes::DiskSpace(const std::string&)> onDiskSpace;
    std::function<volumes::VolumeInformation(const std::string&)> onVolumeInformation;
    std::function<bool(const std::string&, const std::string&)> onSetVolumeLabel;
    std::function<std::string(const std::string&)> onRelabelDevice;
    std::function<std::vector<std::string>()> onFixedDrives;
    std::function<volumes::FixedDriveDetails(const std::string&)> onFixedDriveDetails;

    // What a backend without its own one-pass inventory or mount identities
    // answers: gathered from the per-root calls of this service.
    volumes::DriveInventory gatheredInventory(volumes::InventoryParts parts);
    std::optional<volumes::VolumeIdentity> plainMountedVolume(const std::string& root);

    // The service calls are forwarded to; null when there is none.
    volumes::VolumeService* real() const { return m_real; }

    volumes::DriveInventory
    takeInventory(volumes::InventoryParts parts = volumes::InventoryParts::All) override;
    std::optional<volumes::VolumeIdentity> mountedVolume(const std::string& root) override;
    std::vector<std::string> driveRoots() override;
    volumes::DriveType driveType(const std::string& root) override;
    volumes::DiskSpace diskSpace(const std::string& root) override;
    volumes::VolumeInformation volumeInformation(const std::string& root) override;
    bool setVolumeLabel(const std::string& root, const std::string& label) override;
    std::string relabelDevice(const std::string& root) override;
    std::vector<std::string> fixedDrives() override;
    volumes::FixedDriveDetails fixedDriveDetails(const std::string& drive) override;

private:
    std::unique_ptr<volumes::VolumeService> m_own;
    volumes::VolumeService* m_real = nullptr;
};
