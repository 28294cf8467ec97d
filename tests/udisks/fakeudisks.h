/*
 * Gives the relabelling tests a message bus of their own and a scripted disk service on it.
 * PrivateBus starts the daemon and keeps its address; a test opens separate connections for the
 * service and for the client under test. FakeUdisksFilesystem must be published before the client
 * calls it. Its three slots share one path that notes the call at once and replies later from a
 * timer, so the process needs a running event loop for an answer to leave.
 */
#pragma once

// A private D-Bus bus (dbus-daemon with its own configuration) and a stand-in
// UDisks2 on it: its Filesystem object of sdb1 notes every call, answers after
// a delay, and fails the methods it is told to.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QVariantMap>

class PrivateBus {
public:
    // Failure is not reported here: if the daemon does not start or prints nothing within 10
    // seconds, address stays empty, and the test has to check that before connecting.
    PrivateBus() {
        const QString config = dir.filePath("bus.conf");
        QFile file(config);
        file.open(QIODevice::WriteOnly);
        file.write(
            "<busconfig><type>session</type><listen>unix:path=" + dir.filePath("bus").toUtf8() +
            "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
            "<allow user=\"*\"/><allow own=\"*\"/><allow send_destination=\"*\"/>"
            "<allow receive_sender=\"*\"/></policy></busconfig>");
        // Closing flushes the configuration to disk before the daemon is started to read it.
        file.close();
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                      QStringLiteral("--print-address")});
        if (daemon.waitForStarted() && daemon.waitForReadyRead(10000)) {
            address = QString::fromUtf8(daemon.readLine()).trimmed();
        }
    }
    ~PrivateBus() {
        daemon.terminate();
        daemon.waitForFinished();
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Qt keeps connections by name and hands back the existing one for a name already in use, so
    // service and client need different names to be separate peers.
    QDBusConnection connect(const QString& name) const {
        return QDBusConnection::connectToBus(address, name);
    }

    // Declared before the daemon and therefore destroyed after it, so the folder with the socket
    // outlives the process.
    QTemporaryDir dir;
    QProcess daemon;
    QString address;
};

class FakeUdisksFilesystem : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.UDisks2.Filesystem")
public:
    explicit FakeUdisksFilesystem(QDBusConnection bus) : bus_(std::move(bus)) {}
    ~FakeUdisksFilesystem() override {
        bus_.unregisterObject(QStringLiteral("/org/freedesktop/UDisks2/block_devices/sdb1"));
        bus_.unregisterService(QStringLiteral("org.freedesktop.UDisks2"));
    }

    // False if either the name or the object could not be registered; a name still owned by an
    // earlier service would be one cause.
    bool publish() {
        return bus_.registerService(QStringLiteral("org.freedesktop.UDisks2")) &&
               bus_.registerObject(QStringLiteral("/org/freedesktop/UDisks2/block_devices/sdb1"),
                                   this, QDBusConnection::ExportAllSlots);
    }

    QStringList calls;
    // Bare method names, such as "SetLabel", without the argument that calls carries. Read when
    // the answer is due, not when the call arrives.
    QStringList failing;
    // Applies to each call separately: three calls at 400 ms take at least 1.2 s.
    int delayMs = 0;
    QString mountedAt = QStringLiteral("/media/anna/");
    // Runs when Mount is answered, before the reply leaves.
    std::function<void(const QString& label)> onMount;

public slots:
    void Unmount(const QVariantMap&, const QDBusMessage& message) {
        answer(QStringLiteral("Unmount"), message, {});
    }
    void SetLabel(const QString& label, const QVariantMap&, const QDBusMessage& message) {
        answer(QStringLiteral("SetLabel ") + label, message, label);
    }
    // The empty return value never reaches the caller, since answer() marks the reply as delayed
    // and sends the real mount point itself.
    QString Mount(const QVariantMap&, const QDBusMessage& message) {
        answer(QStringLiteral("Mount"), message, QString());
        return {};
    }

private:
    void answer(const QString& call, const QDBusMessage& message, const QVariant& result) {
        // Noted on arrival, before the delay, so a test can see that a call is under way while its
        // reply is still outstanding.
        calls << call;
        // Without this Qt would reply as soon as the slot returns, and the caller would get a
        // second answer later.
        message.setDelayedReply(true);
        // Cuts at the first blank: "SetLabel STICK" gives "SetLabel".
        const QString method = call.section(u' ', 0, 0);
        // With this object as context the timer callback is dropped if the service is destroyed
        // first. The message is captured by value because the slot has long returned by then.
        QTimer::singleShot(delayMs, this, [this, message, method, result] {
            if (failing.contains(method)) {
                bus_.send(message.createErrorReply(
                    QStringLiteral("org.freedesktop.UDisks2.Error.Failed"), method + " failed"));
                return;
            }
            if (method == u"SetLabel") {
                // Reached only when the call is not set to fail, so after a refused label Mount
                // still reports the old one, for instance /media/anna/STICK.
                label_ = result.toString();
                bus_.send(message.createReply());
                return;
            }
            if (method == u"Mount") {
                if (onMount) {
                    onMount(label_);
                }
                bus_.send(message.createReply(mountedAt + label_));
                return;
            }
            bus_.send(message.createReply());
        });
    }

    QDBusConnection bus_;
    QString label_ = QStringLiteral("STICK"); // the volume's label before
};
