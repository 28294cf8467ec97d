/*
 * Reports volumes on Windows from the device messages sent to the application's windows. A native
 * event filter picks out volume arrivals and removals and merges repeats. A removal is signalled
 * directly, while an arrival first asks DriveLook for an inventory, which looked() then passes on.
 * Nothing is compared with earlier drives here, so the baseline and the set of seen volumes play
 * no part.
 */
#include "app/devicewatcher.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QFileSystemWatcher>
#include <QSocketNotifier>
#include <QTimer>

#include <windows.h>

#include <dbt.h>

namespace {

// Windows tells every top-level window of a volume arriving or leaving;
// one notice per event-loop turn is enough, however many windows saw it.
class VolumeMessageFilter : public QAbstractNativeEventFilter {
public:
    VolumeMessageFilter(DeviceWatcher& watcher, DriveLook& look)
        : m_watcher(watcher), m_look(look) {}

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        // The message pointer may be read as a MSG only for this event type.
        if (eventType != "windows_generic_MSG") {
            return false;
        }
        const MSG* msg = static_cast<const MSG*>(message);
        if (msg->message != WM_DEVICECHANGE ||
            (msg->wParam != DBT_DEVICEARRIVAL && msg->wParam != DBT_DEVICEREMOVECOMPLETE)) {
            // Every path returns false, so the message still reaches the windows it was meant for.
            return false;
        }
        const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(msg->lParam);
        if (header == nullptr || header->dbch_devicetype != DBT_DEVTYP_VOLUME) {
            return false;
        }
        // Copied into a local because the timer below runs after the message and its data are
        // gone.
        const bool arrival = msg->wParam == DBT_DEVICEARRIVAL;
        // One flag for each direction, so an arrival and a removal in the same turn are both told.
        // If three windows receive one arrival, the first sets the flag and the timer, and the
        // other two find it set.
        bool& pending = arrival ? m_arrivalPending : m_removalPending;
        if (!pending) {
            pending = true;
            QTimer::singleShot(0, &m_watcher, [this, arrival] {
                (arrival ? m_arrivalPending : m_removalPending) = false;
                if (arrival) {
                    // Told once the drives have been looked at, off this thread.
                    m_look.request();
                } else {
                    emit m_watcher.deviceRemoved();
                }
            });
        }
        return false;
    }

private:
    DeviceWatcher& m_watcher;
    DriveLook& m_look;
    bool m_arrivalPending = false;
    bool m_removalPending = false;
};

} // namespace

DeviceWatcher::DeviceWatcher(volumes::VolumeService& volumes, const QString& /*sysroot*/,
                             volumes::InventoryPtr baseline, QObject* parent)
    : QObject(parent), m_volumes(&volumes) {
    watch(baseline);
}

DeviceWatcher::DeviceWatcher(const QString& sysroot, QObject* parent)
    : QObject(parent), m_ownVolumes(volumes::makePlatformVolumes(sysroot.toStdString())),
      m_volumes(m_ownVolumes.get()) {
    watch({});
}

// Windows names the volume that came, not the drives there are now: every look
// after an arrival is told as one.
void DeviceWatcher::watch(const volumes::InventoryPtr& /*baseline*/) {
    // Created before the filter, which keeps a reference to it.
    m_look = std::make_unique<DriveLook>(*m_volumes);
    connect(m_look.get(), &DriveLook::looked, this, &DeviceWatcher::looked);
    m_nativeFilter = std::make_unique<VolumeMessageFilter>(*this, *m_look);
    // Needs an existing application object, so a watcher can only be built after that.
    QCoreApplication::instance()->installNativeEventFilter(m_nativeFilter.get());
}

void DeviceWatcher::looked(const volumes::InventoryPtr& inventory, bool newerComing) {
    // When another look has already begun, this one is passed over: a burst of arrivals is told
    // once, with the newest inventory.
    if (!active() || newerComing) {
        return;
    }
    emit deviceArrived(inventory);
    emit settled();
}

DeviceWatcher::~DeviceWatcher() {
    stop();
}

bool DeviceWatcher::active() const {
    return m_nativeFilter != nullptr;
}

void DeviceWatcher::stop() {
    // The application must let go of the filter before it is deleted. At shutdown the application
    // object may be gone already, hence the null check.
    if (m_nativeFilter && QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->removeNativeEventFilter(m_nativeFilter.get());
    }
    m_nativeFilter.reset();
    if (m_look) {
        m_look->dropPending();
    }
}

// Declared by the shared class but with nothing to do here: the message filter asks for looks
// itself.
void DeviceWatcher::onTableChanged() {}
