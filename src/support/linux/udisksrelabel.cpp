/*
 * Relabels a volume with three asynchronous UDisks2 calls over D-Bus: Unmount, SetLabel, Mount.
 * start() sends the first; each reply reaches answered(), which sends the next call or ends the
 * run through finish(). The object handles one run at a time, and m_path, m_label and m_labelled
 * belong to that run. Replies arrive through the event loop, so the thread needs one running.
 */
#include "support/linux/udisksrelabel.h"

#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QMetaObject>

namespace {

const QString kService = QStringLiteral("org.freedesktop.UDisks2");
const QString kFilesystem = QStringLiteral("org.freedesktop.UDisks2.Filesystem");
// Long enough for the user to answer polkit's dialog.
constexpr int kCallTimeoutMs = 10 * 60 * 1000;

} // namespace

UdisksRelabel::UdisksRelabel(QDBusConnection bus, QObject* parent)
    : VolumeRelabel(parent), m_bus(std::move(bus)) {}

UdisksRelabel::~UdisksRelabel() {
    // An unmount already asked for happens all the same; a second mount of a
    // mounted volume is only refused.
    if (m_running) {
        // No watcher is attached, since this object will be gone when the reply comes.
        m_bus.asyncCall(message(Step::Mount), kCallTimeoutMs);
    }
}

// Builds the path UDisks2 gives a device: ASCII letters and digits stay, and each other UTF-8 byte
// becomes an underscore and two hex digits. "dm-0" ends as "dm_2d0", because D-Bus paths allow no
// hyphen.
QString UdisksRelabel::objectPath(const QString& device) {
    QString path = QStringLiteral("/org/freedesktop/UDisks2/block_devices/");
    for (const char c : device.toUtf8()) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') ||
            (byte >= 'A' && byte <= 'Z')) {
            path += QLatin1Char(c);
        } else {
            path += QStringLiteral("_%1").arg(byte, 2, 16, QLatin1Char('0'));
        }
    }
    return path;
}

// True means that finished() will follow while the object lives; false means a run is already
// under way, which is left untouched.
bool UdisksRelabel::start(const QString& device, const QString& label) {
    if (m_running) {
        return false;
    }
    m_running = true;
    m_labelled = false;
    m_path = objectPath(device);
    m_label = label;
    if (!m_bus.isConnected()) {
        // Queued, so that finished() is not emitted before start() has returned to its caller.
        QMetaObject::invokeMethod(
            this, [this] { finish(false, {}); }, Qt::QueuedConnection);
        return true;
    }
    call(Step::Unmount);
    return true;
}

QDBusMessage UdisksRelabel::message(Step step) const {
    QDBusMessage request;
    // Each of the three methods takes a map of options as its last argument, even when it is
    // empty.
    const QVariantMap options;
    switch (step) {
    case Step::Unmount:
        request = QDBusMessage::createMethodCall(kService, m_path, kFilesystem,
                                                 QStringLiteral("Unmount"));
        request << options;
        break;
    case Step::SetLabel:
        request = QDBusMessage::createMethodCall(kService, m_path, kFilesystem,
                                                 QStringLiteral("SetLabel"));
        request << m_label << options;
        break;
    case Step::Mount:
        request =
            QDBusMessage::createMethodCall(kService, m_path, kFilesystem, QStringLiteral("Mount"));
        request << options;
        break;
    }
    // polkit may ask the user for a password before UDisks2 answers.
    request.setInteractiveAuthorizationAllowed(true);
    return request;
}

void UdisksRelabel::call(Step step) {
    // As a child of this object the watcher goes away with it, so no reply reaches a destroyed
    // relabel.
    auto* watcher =
        new QDBusPendingCallWatcher(m_bus.asyncCall(message(step), kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, step](QDBusPendingCallWatcher* done) {
                // The watcher is still emitting its signal here, so it must not be deleted at
                // once.
                done->deleteLater();
                answered(step, done->reply());
            });
}

void UdisksRelabel::answered(Step step, const QDBusMessage& reply) {
    const bool ok = reply.type() == QDBusMessage::ReplyMessage;
    switch (step) {
    case Step::Unmount:
        if (!ok) {
            // Still mounted where it was: nothing changed.
            finish(false, {});
            return;
        }
        call(Step::SetLabel);
        return;
    case Step::SetLabel:
        // The outcome is kept for the end, and the mount follows even after a failure; otherwise
        // the volume would stay unmounted.
        m_labelled = ok;
        call(Step::Mount);
        return;
    case Step::Mount: {
        QString mountPoint;
        if (ok && !reply.arguments().isEmpty()) {
            mountPoint = reply.arguments().constFirst().toString();
        }
        // The label's result is reported even when mounting failed; the empty mount point then
        // shows that failure.
        finish(m_labelled, mountPoint);
        return;
    }
    }
}

void UdisksRelabel::finish(bool labelled, const QString& mountPoint) {
    // Cleared before the signal, so a slot connected directly can call start() again.
    m_running = false;
    emit finished(labelled, mountPoint);
}

std::unique_ptr<VolumeRelabel> makeVolumeRelabel(QObject* parent) {
    return std::make_unique<UdisksRelabel>(QDBusConnection::systemBus(), parent);
}
