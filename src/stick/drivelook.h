#pragma once

#include "stick/sticklook.h"
#include "support/volumes.h"

#include <QFutureWatcher>
#include <QObject>

#include <memory>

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

signals:
    // newerComing: a request came during this look, and its own look has begun.
    void looked(StickLookPtr look, bool newerComing);

private:
    void start();
    void finished();

    std::shared_ptr<volumes::VolumeService> m_volumes;
    QFutureWatcher<StickLookPtr> m_future;
    bool m_busy = false;
    bool m_again = false;
};
