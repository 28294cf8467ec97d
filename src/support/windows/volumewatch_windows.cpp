/*
 * Turns the device messages Windows sends to the program's windows into changed signals. The
 * filter sees each native message before Qt handles it, picks out volume arrivals and removals,
 * and queues one signal of each kind for the next turn of the event loop. The application object
 * must exist before a watch is made.
 */
#include "support/volumewatch.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QTimer>

#include <windows.h>

#include <dbt.h>

namespace {

// Windows tells every top-level window of a volume arriving or leaving;
// one notice per event-loop turn is enough, however many windows saw it.
class VolumeMessageWatch : public VolumeWatch, public QAbstractNativeEventFilter {
public:
    VolumeMessageWatch() { QCoreApplication::instance()->installNativeEventFilter(this); }

    ~VolumeMessageWatch() override {
        // The watch may outlive the application object, and then there is nothing left to
        // unregister from.
        if (QCoreApplication::instance() != nullptr) {
            QCoreApplication::instance()->removeNativeEventFilter(this);
        }
    }

    bool active() const override { return true; }
    bool namesChanges() const override { return true; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "windows_generic_MSG") {
            return false;
        }
        const MSG* msg = static_cast<const MSG*>(message);
        if (msg->message != WM_DEVICECHANGE ||
            (msg->wParam != DBT_DEVICEARRIVAL && msg->wParam != DBT_DEVICEREMOVECOMPLETE)) {
            return false;
        }
        const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(msg->lParam);
        if (header == nullptr || header->dbch_devicetype != DBT_DEVTYP_VOLUME) {
            return false;
        }
        const bool arrival = msg->wParam == DBT_DEVICEARRIVAL;
        // Arrival and removal have separate flags, so one does not swallow the other within the
        // same turn.
        bool& pending = arrival ? m_arrivalPending : m_removalPending;
        if (!pending) {
            pending = true;
            // The flag is cleared before the signal, so a change that comes in while receivers run
            // is queued anew. With this as context, the timer does not fire into a destroyed
            // watch.
            QTimer::singleShot(0, this, [this, arrival] {
                (arrival ? m_arrivalPending : m_removalPending) = false;
                emit changed(arrival ? VolumeChange::Arrived : VolumeChange::Left);
            });
        }
        // False lets the message travel on to Qt and the windows.
        return false;
    }

private:
    bool m_arrivalPending = false;
    bool m_removalPending = false;
};

} // namespace

std::unique_ptr<VolumeWatch> makeVolumeWatch(const QString& /*sysroot*/) {
    return std::make_unique<VolumeMessageWatch>();
}
