/*
 * Signals that the mount table has changed, without saying what changed. For the running system a
 * socket notifier waits on the kernel's own table; for any other root a file watcher observes the
 * table file there. Either way the listener gets VolumeChange::Unknown and has to look up the
 * volumes itself.
 */
#include "support/volumewatch.h"

#include <QDir>
#include <QFileSystemWatcher>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

namespace {

class MountTableWatch : public VolumeWatch {
public:
    explicit MountTableWatch(const QString& sysroot)
        : m_tablePath(QDir(sysroot).absoluteFilePath(QStringLiteral("proc/self/mountinfo"))) {
        if (m_tablePath == u"/proc/self/mountinfo") {
            // The kernel flags a changed mount table as an exceptional condition;
            // polling clears the flag, so nothing has to be read from this handle.
            m_fd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
            if (m_fd >= 0) {
                m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Exception);
                connect(m_notifier.get(), &QSocketNotifier::activated, this,
                        [this] { emit changed(VolumeChange::Unknown); });
            }
        } else {
            m_fileWatcher = std::make_unique<QFileSystemWatcher>(QStringList{m_tablePath});
            connect(m_fileWatcher.get(), &QFileSystemWatcher::fileChanged, this, [this] {
                // Replacing the file drops it from the watch list.
                if (!m_fileWatcher->files().contains(m_tablePath)) {
                    m_fileWatcher->addPath(m_tablePath);
                }
                emit changed(VolumeChange::Unknown);
            });
        }
    }

    ~MountTableWatch() override {
        // The notifier has to go before the descriptor is closed, as it must not go on watching a
        // number that the system may hand out again.
        m_notifier.reset();
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }

    // False when the kernel's table could not be opened, as neither watcher exists then.
    bool active() const override { return m_notifier || m_fileWatcher; }
    bool namesChanges() const override { return false; }

private:
    QString m_tablePath;
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::unique_ptr<QFileSystemWatcher> m_fileWatcher;
};

} // namespace

std::unique_ptr<VolumeWatch> makeVolumeWatch(const QString& sysroot) {
    return std::make_unique<MountTableWatch>(sysroot);
}
