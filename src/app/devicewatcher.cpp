/*
 * Turns changes of the mount table into arrival and removal signals. A notifier or file watcher
 * triggers onTableChanged(), which asks DriveLook for a new inventory; the answer comes back in
 * looked(). There the disk volumes are compared with those of the previous look, kept in
 * m_volumesSeen, and the difference decides which signals go out. Stopping removes the triggers
 * first, and a look still running then ends without a signal.
 */
#include "devicewatcher.h"

#include <QDir>
#include <QFileSystemWatcher>
#include <QSocketNotifier>

#include <fcntl.h>
#include <tuple>
#include <unistd.h>

DeviceWatcher::DeviceWatcher(volumes::VolumeService& volumes, const QString& sysroot,
                             volumes::InventoryPtr baseline, QObject* parent)
    : QObject(parent), m_volumes(&volumes),
      m_tablePath(QDir(sysroot).absoluteFilePath(QStringLiteral("proc/self/mountinfo"))) {
    watch(baseline);
}

// m_ownVolumes is declared before m_volumes and so is initialised first; swapping the two members
// would take the pointer from an empty owner.
DeviceWatcher::DeviceWatcher(const QString& sysroot, QObject* parent)
    : QObject(parent), m_ownVolumes(volumes::makePlatformVolumes(sysroot.toStdString())),
      m_volumes(m_ownVolumes.get()),
      m_tablePath(QDir(sysroot).absoluteFilePath(QStringLiteral("proc/self/mountinfo"))) {
    watch({});
}

void DeviceWatcher::watch(const volumes::InventoryPtr& baseline) {
    // Without a baseline this inventory is taken on the calling thread, so construction waits for
    // it.
    m_volumesSeen = diskVolumes(
        baseline ? *baseline : m_volumes->takeInventory(volumes::InventoryParts::Drives));
    m_look = std::make_unique<DriveLook>(*m_volumes);
    connect(m_look.get(), &DriveLook::looked, this, &DeviceWatcher::looked);
    if (m_tablePath == u"/proc/self/mountinfo") {
        // The kernel flags a changed mount table as an exceptional condition;
        // polling clears the flag, so nothing has to be read from this handle.
        m_fd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
        // If the table cannot be opened, no notifier exists and active() returns false.
        if (m_fd >= 0) {
            m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Exception);
            connect(m_notifier.get(), &QSocketNotifier::activated, this,
                    &DeviceWatcher::onTableChanged);
        }
    } else {
        m_fileWatcher = std::make_unique<QFileSystemWatcher>(QStringList{m_tablePath});
        connect(m_fileWatcher.get(), &QFileSystemWatcher::fileChanged, this, [this] {
            // Replacing the file drops it from the watch list.
            if (!m_fileWatcher->files().contains(m_tablePath)) {
                m_fileWatcher->addPath(m_tablePath);
            }
            onTableChanged();
        });
    }
}

DeviceWatcher::~DeviceWatcher() {
    stop();
}

bool DeviceWatcher::active() const {
    return m_notifier || m_fileWatcher;
}

// The notifier goes before the descriptor is closed, so it never watches a closed or reused
// number. A second call does nothing more, which the destructor relies on.
void DeviceWatcher::stop() {
    m_notifier.reset();
    m_fileWatcher.reset();
    if (m_look) {
        m_look->dropPending();
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

// Two keys are equal only if root, device and mount all match. A stick swapped for another at the
// same root between two looks thus counts as one removed and one arrived.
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

void DeviceWatcher::onTableChanged() {
    // Changes during a look merge into one more look.
    m_look->request();
}

void DeviceWatcher::looked(const volumes::InventoryPtr& inventory, bool newerComing) {
    VolumeSet now = diskVolumes(*inventory);
    bool arrived = false;
    bool removed = false;
    for (const VolumeKey& key : now) {
        arrived = arrived || !m_volumesSeen.count(key);
    }
    for (const VolumeKey& key : m_volumesSeen) {
        removed = removed || !now.count(key);
    }
    // Replaced before any signal is sent, and also after stop(), so the next comparison starts
    // from this look.
    m_volumesSeen = std::move(now);
    if (!active()) {
        return;
    }
    // Removal is told before arrival. Going from volumes A and B to B and C sends both signals,
    // one each however many volumes changed.
    if (removed) {
        emit deviceRemoved();
    }
    if (arrived) {
        emit deviceArrived(inventory);
    }
    if (!newerComing) {
        emit settled();
    }
}
