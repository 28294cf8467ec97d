#include "devicewatcher.h"

#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

DeviceWatcher::DeviceWatcher(const QString& sysroot, QObject* parent)
    : QObject(parent),
      m_tablePath(QDir(sysroot).absoluteFilePath(QStringLiteral("proc/self/mountinfo"))) {
    m_mounts = readMounts();
    if (m_tablePath == u"/proc/self/mountinfo") {
        // The kernel flags a changed mount table as an exceptional condition.
        m_fd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
        if (m_fd >= 0) {
            m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Exception);
            connect(m_notifier.get(), &QSocketNotifier::activated, this,
                    &DeviceWatcher::onTableChanged);
        }
        return;
    }
    m_fileWatcher = std::make_unique<QFileSystemWatcher>(QStringList{m_tablePath});
    connect(m_fileWatcher.get(), &QFileSystemWatcher::fileChanged, this, [this] {
        // Replacing the file drops it from the watch list.
        if (!m_fileWatcher->files().contains(m_tablePath)) {
            m_fileWatcher->addPath(m_tablePath);
        }
        onTableChanged();
    });
}

DeviceWatcher::~DeviceWatcher() {
    stop();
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

QSet<QString> DeviceWatcher::readMounts() const {
    QSet<QString> mounts;
    QFile table(m_tablePath);
    if (!table.open(QIODevice::ReadOnly)) {
        return mounts;
    }
    // Mount id, source and mount point tell one mount from another.
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() > 4) {
            mounts.insert(QString::fromUtf8(fields[0] + ' ' + fields[2] + ' ' + fields[4]));
        }
    }
    return mounts;
}

void DeviceWatcher::onTableChanged() {
    if (m_fd >= 0) {
        ::lseek(m_fd, 0, SEEK_SET);
        char buffer[4096];
        while (::read(m_fd, buffer, sizeof buffer) > 0) {
        }
    }
    const QSet<QString> now = readMounts();
    const bool arrived = !(now - m_mounts).isEmpty();
    const bool removed = !(m_mounts - now).isEmpty();
    m_mounts = now;
    if (removed) {
        emit deviceRemoved();
    }
    if (arrived) {
        emit deviceArrived();
    }
}
