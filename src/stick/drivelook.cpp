#include "stick/drivelook.h"

#include <QtConcurrent/QtConcurrentRun>

DriveLook::DriveLook(volumes::VolumeService& volumes, QObject* parent)
    : QObject(parent), m_volumes(volumes) {
    connect(&m_future, &QFutureWatcher<volumes::InventoryPtr>::finished, this,
            &DriveLook::finished);
}

DriveLook::~DriveLook() {
    m_future.waitForFinished();
}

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
    volumes::VolumeService& service = m_volumes;
    m_future.setFuture(
        QtConcurrent::run([&service] { return volumes::takeDriveSnapshot(service); }));
}

void DriveLook::finished() {
    m_busy = false;
    const volumes::InventoryPtr inventory = m_future.result();
    const bool newerComing = m_again;
    if (newerComing) {
        start();
    }
    emit looked(inventory, newerComing);
}
