#include "stick/devicewatcher.h"
#include "support/ospath.h"
#include "support/volumewatch.h"

#include <tuple>

DeviceWatcher::DeviceWatcher(std::shared_ptr<volumes::VolumeService> volumes,
                             const QString& sysroot, volumes::InventoryPtr baseline,
                             QObject* parent)
    : QObject(parent), m_volumes(std::move(volumes)) {
    watch(sysroot, baseline);
}

DeviceWatcher::DeviceWatcher(const QString& sysroot, QObject* parent)
    : QObject(parent), m_volumes(volumes::makePlatformVolumes(ospath::toNative(sysroot))) {
    watch(sysroot, {});
}

void DeviceWatcher::watch(const QString& sysroot, const volumes::InventoryPtr& baseline) {
    m_watch = makeVolumeWatch(sysroot);
    // A watch that names its changes needs nothing to compare with.
    if (!m_watch->namesChanges()) {
        m_volumesSeen = diskVolumes(
            baseline ? *baseline : m_volumes->takeInventory(volumes::InventoryParts::Drives));
    }
    m_look = std::make_unique<DriveLook>(m_volumes);
    connect(m_look.get(), &DriveLook::looked, this, &DeviceWatcher::looked);
    connect(m_watch.get(), &VolumeWatch::changed, this, &DeviceWatcher::onChange);
}

DeviceWatcher::~DeviceWatcher() {
    stop();
}

bool DeviceWatcher::active() const {
    return m_watch && m_watch->active();
}

void DeviceWatcher::stop() {
    m_watch.reset();
    if (m_look) {
        m_look->dropPending();
    }
}

bool DeviceWatcher::KeyLess::operator()(const VolumeKey& a, const VolumeKey& b) const {
    return std::tie(a.first, a.second.device, a.second.mount) <
           std::tie(b.first, b.second.device, b.second.mount);
}

DeviceWatcher::VolumeSet DeviceWatcher::diskVolumes(const volumes::DriveInventory& inventory) {
    VolumeSet set;
    for (const volumes::Drive& drive : inventory.drives()) {
        if (drive.diskVolume) {
            set.emplace(drive.root, drive.identity);
        }
    }
    return set;
}

void DeviceWatcher::onChange(VolumeChange change) {
    if (change == VolumeChange::Left) {
        emit deviceRemoved({});
        return;
    }
    // Changes during a look merge into one more look.
    m_look->request();
}

void DeviceWatcher::looked(const StickLookPtr& look, bool newerComing) {
    if (!active()) {
        return;
    }
    if (m_watch->namesChanges()) {
        // Only arrivals are looked at, and the last look tells them all.
        if (!newerComing) {
            emit deviceArrived(look);
            emit settled();
        }
        return;
    }
    VolumeSet now = diskVolumes(*look->inventory);
    bool arrived = false;
    bool removed = false;
    for (const VolumeKey& key : now) {
        arrived = arrived || !m_volumesSeen.count(key);
    }
    for (const VolumeKey& key : m_volumesSeen) {
        removed = removed || !now.count(key);
    }
    m_volumesSeen = std::move(now);
    if (removed) {
        emit deviceRemoved(look);
    }
    if (arrived) {
        emit deviceArrived(look);
    }
    if (!newerComing) {
        emit settled();
    }
}
