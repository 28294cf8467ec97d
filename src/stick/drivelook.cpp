#include "stick/drivelook.h"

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
    : QObject(parent), m_volumes(std::move(volumes)) {
    connect(&m_future, &QFutureWatcher<StickLookPtr>::finished, this, &DriveLook::finished);
}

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
    m_future.setFuture(
        QtConcurrent::run(lookPool(), [service = m_volumes] { return takeStickLook(*service); }));
}

void DriveLook::finished() {
    m_busy = false;
    const StickLookPtr look = m_future.result();
    const bool newerComing = m_again;
    if (newerComing) {
        start();
    }
    emit looked(look, newerComing);
}
