#pragma once

#include "stick/drivelook.h"
#include "support/volumes.h"

#include <QObject>
#include <QString>

#include <memory>
#include <set>
#include <string>
#include <utility>

class VolumeWatch;
enum class VolumeChange;

// Notices volumes arriving and leaving. Each change the volume watch tells is
// looked at once, off the window's thread: only a file system on a disk device
// coming or going is a device event; tmpfs, FUSE, network, overlay, loop and
// bind mounts are not.
class DeviceWatcher : public QObject {
    Q_OBJECT
public:
    // Changes are told against baseline, what the owner saw last; without one
    // the drives are looked at once now.
    DeviceWatcher(std::shared_ptr<volumes::VolumeService> volumes, const QString& sysroot,
                  volumes::InventoryPtr baseline, QObject* parent = nullptr);
    // With the platform's own volume service below sysroot.
    explicit DeviceWatcher(const QString& sysroot, QObject* parent = nullptr);
    // The baseline follows (setBaseline) once the owner's own first look is
    // back; a change noticed before is looked at then.
    struct BaselineLater {};
    DeviceWatcher(BaselineLater, std::shared_ptr<volumes::VolumeService> volumes,
                  const QString& sysroot, QObject* parent = nullptr);
    ~DeviceWatcher() override;

    bool active() const;
    void stop();
    // Only the first baseline counts; later ones are passed over.
    void setBaseline(const volumes::InventoryPtr& baseline);
    bool awaitsBaseline() const { return m_awaitingBaseline; }

signals:
    // The look taken after the change, ready for the drive manager.
    void deviceArrived(StickLookPtr look);
    // The look taken after the change; null where the platform tells a
    // removal without a look.
    void deviceRemoved(StickLookPtr look);
    // Every change has been looked at (for tests and benchmarks).
    void settled();

private:
    using VolumeKey = std::pair<std::string, volumes::VolumeIdentity>;
    struct KeyLess {
        bool operator()(const VolumeKey& a, const VolumeKey& b) const;
    };
    using VolumeSet = std::set<VolumeKey, KeyLess>;

    void watch(const QString& sysroot);
    void compareWith(const volumes::InventoryPtr& baseline);
    void onChange(VolumeChange change);
    void looked(const StickLookPtr& look, bool newerComing);
    static VolumeSet diskVolumes(const volumes::DriveInventory& inventory);

    std::shared_ptr<volumes::VolumeService> m_volumes;
    std::unique_ptr<DriveLook> m_look;
    std::unique_ptr<VolumeWatch> m_watch;
    VolumeSet m_volumesSeen;
    bool m_awaitingBaseline = false;
    bool m_changedMeanwhile = false;
};
