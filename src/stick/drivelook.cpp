#include "stick/drivelook.h"

#include <QSemaphore>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace {

// Never destroyed: the global pool is waited for when the program ends, and a
// look at a hung stick may never end.
QThreadPool* lookPool() {
    static QThreadPool* const pool = new QThreadPool;
    return pool;
}

} // namespace

DriveLook::DriveLook(std::shared_ptr<volumes::VolumeService> volumes, QObject* parent)
    : QObject(parent), m_volumes(std::move(volumes)) {}

DriveLook::~DriveLook() = default;

void DriveLook::request() {
    if (m_busy) {
        m_again = true;
        return;
    }
    start();
}

void DriveLook::start() {
    m_busy = true;
    m_again = false;
    // QFuture has no bounded wait; the look itself says when it is done.
    auto ended = std::make_shared<QSemaphore>();
    auto* watcher = new QFutureWatcher<StickLookPtr>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        if (watcher == m_running) {
            handOver();
        }
    });
    watcher->setFuture(QtConcurrent::run(lookPool(), [service = m_volumes, ended] {
        StickLookPtr look = takeStickLook(*service);
        ended->release();
        return look;
    }));
    m_running = watcher;
    m_runningEnded = std::move(ended);
}

bool DriveLook::handOverWithin(std::chrono::milliseconds bound) {
    if (!m_busy) {
        return true;
    }
    if (!m_runningEnded->tryAcquire(1, int(bound.count()))) {
        return false;
    }
    handOver();
    return true;
}

void DriveLook::handOver() {
    QFutureWatcher<StickLookPtr>* watcher = std::exchange(m_running, nullptr);
    m_runningEnded.reset();
    // Its look has ended; at most the hand-back of the result is left.
    const StickLookPtr look = watcher->result();
    // May be in the middle of its own signal.
    watcher->deleteLater();
    m_busy = false;
    const bool newerComing = m_again;
    if (newerComing) {
        start();
    }
    emit looked(look, newerComing);
}
