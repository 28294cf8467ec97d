#include "stick/devicewatcher.h"
#include "support/ospath.h"
#include "support/volumewatch.h"

#include <tuple>
#include <utility>

DeviceWatcher::DeviceWatcher(std::shared_ptr<volumes::VolumeService> volumes,
                             const QString& sysroot, volumes::InventoryPtr baseline,
                             QObject* parent)
    : QObject(parent), m_volumes(std::move(volumes)) {
    watch(sysroot);
    compareWith(baseline);
}

DeviceWatcher::DeviceWatcher(const QString& sysroot, QObject* parent)
    : QObject(parent), m_volumes(volumes::makePlatformVolumes(ospath::toNative(sysroot))) {
    watch(sysroot);
    compareWith({});
}

DeviceWatcher::DeviceWatcher(BaselineLater, std::shared_ptr<volumes::VolumeService> volumes,
                             const QString& sysroot, QObject* parent)
    : QObject(parent), m_volumes(std::move(volumes)) {
    watch(sysroot);
    // A watch that names its changes needs nothing to compare with.
    m_awaitingBaseline = !m_watch->namesChanges();
}

void DeviceWatcher::compareWith(const volumes::InventoryPtr& baseline) {
    if (!m_watch->namesChanges()) {
        m_volumesSeen = diskVolumes(
            baseline ? *baseline : m_volumes->takeInventory(volumes::InventoryParts::Drives));
    }
}

void DeviceWatcher::setBaseline(const volumes::InventoryPtr& baseline) {
    if (!m_awaitingBaseline || !baseline) {
        return;
    }
    m_awaitingBaseline = false;
    m_volumesSeen = diskVolumes(*baseline);
    if (std::exchange(m_changedMeanwhile, false) && active()) {
        m_look->request();
    }
}

void DeviceWatcher::watch(const QString& sysroot) {
    m_watch = makeVolumeWatch(sysroot);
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
    if (m_awaitingBaseline) {
        m_changedMeanwhile = true;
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
