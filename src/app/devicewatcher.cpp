#include "devicewatcher.h"

#include <QDir>
#include <QFileSystemWatcher>
#include <QSocketNotifier>
#include <QtConcurrent/QtConcurrentRun>

#include <fcntl.h>
#include <tuple>
#include <unistd.h>

DeviceWatcher::DeviceWatcher(volumes::VolumeService& volumes, const QString& sysroot,
                             volumes::InventoryPtr baseline, QObject* parent)
    : QObject(parent), m_volumes(&volumes),
      m_tablePath(QDir(sysroot).absoluteFilePath(QStringLiteral("proc/self/mountinfo"))) {
    watch(baseline);
}

DeviceWatcher::DeviceWatcher(const QString& sysroot, QObject* parent)
    : QObject(parent), m_ownVolumes(volumes::makePlatformVolumes(sysroot.toStdString())),
      m_volumes(m_ownVolumes.get()),
      m_tablePath(QDir(sysroot).absoluteFilePath(QStringLiteral("proc/self/mountinfo"))) {
    watch({});
}

void DeviceWatcher::watch(const volumes::InventoryPtr& baseline) {
    m_volumesSeen = diskVolumes(
        baseline ? *baseline : m_volumes->takeInventory(volumes::InventoryParts::Drives));
    connect(&m_look, &QFutureWatcher<volumes::InventoryPtr>::finished, this,
            &DeviceWatcher::lookFinished);
    if (m_tablePath == u"/proc/self/mountinfo") {
        // The kernel flags a changed mount table as an exceptional condition;
        // polling clears the flag, so nothing has to be read from this handle.
        m_fd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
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
    // The look uses the volume service, which the owner releases after this.
    m_look.waitForFinished();
}

bool DeviceWatcher::active() const {
    return m_notifier || m_fileWatcher;
}

void DeviceWatcher::stop() {
    m_notifier.reset();
    m_fileWatcher.reset();
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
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

void DeviceWatcher::onTableChanged() {
    if (m_looking) {
        // Looked at again once the current look is done; changes in between
        // merge into that one look.
        m_changedDuringLook = true;
        return;
    }
    startLook();
}

void DeviceWatcher::startLook() {
    m_looking = true;
    m_changedDuringLook = false;
    volumes::VolumeService& service = *m_volumes;
    m_look.setFuture(QtConcurrent::run([&service] { return volumes::takeDriveSnapshot(service); }));
}

void DeviceWatcher::lookFinished() {
    m_looking = false;
    const volumes::InventoryPtr inventory = m_look.result();
    VolumeSet now = diskVolumes(*inventory);
    bool arrived = false;
    bool removed = false;
    for (const VolumeKey& key : now) {
        arrived = arrived || !m_volumesSeen.count(key);
    }
    for (const VolumeKey& key : m_volumesSeen) {
        removed = removed || !now.count(key);
    }
    m_volumesSeen = std::move(now);
    if (!active()) {
        return;
    }
    if (m_changedDuringLook) {
        startLook();
    }
    if (removed) {
        emit deviceRemoved();
    }
    if (arrived) {
        emit deviceArrived(inventory);
    }
    if (!m_looking) {
        emit settled();
    }
}
