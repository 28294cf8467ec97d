#pragma once

#include "stick/sticklook.h"
#include "support/volumes.h"

#include <QFutureWatcher>
#include <QObject>

#include <chrono>
#include <memory>

class QSemaphore;

// Takes stick looks off the caller's thread, one at a time: a request while a
// look is running merges into one more look once it is done, so that what is shown
// last is never older than the last request.
class DriveLook : public QObject {
    Q_OBJECT
public:
    explicit DriveLook(std::shared_ptr<volumes::VolumeService> volumes, QObject* parent = nullptr);
    // Waits for nothing: a look still running (at a hung stick, say) keeps the
    // volume service alive until it ends, and its result is dropped.
    ~DriveLook() override;

    void request();
    bool busy() const { return m_busy; }
    // No further look after the running one, whatever was requested.
    void dropPending() { m_again = false; }
    // Waits at most bound for the running look; one back in time is handed
    // over now (looked), not from the event loop later. False while it is
    // still out.
    bool handOverWithin(std::chrono::milliseconds bound);

signals:
    // newerComing: a request came during this look, and its own look has begun.
    void looked(StickLookPtr look, bool newerComing);

private:
    void start();
    void handOver();

    std::shared_ptr<volumes::VolumeService> m_volumes;
    // The running look's; a watcher of an earlier look may still have its
    // finished() queued and is not listened to.
    QFutureWatcher<StickLookPtr>* m_running = nullptr;
    std::shared_ptr<QSemaphore> m_runningEnded;
    bool m_busy = false;
    bool m_again = false;
};
