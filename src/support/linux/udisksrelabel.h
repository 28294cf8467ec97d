#pragma once

#include "support/volumerelabel.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

// UDisks2's Filesystem interface over Qt D-Bus, one asynchronous call after
// the other. The volume is mounted again also when setting the label failed.
class UdisksRelabel : public VolumeRelabel {
    Q_OBJECT
public:
    explicit UdisksRelabel(QDBusConnection bus, QObject* parent = nullptr);
    // Going away during a run (the window closes) still mounts the volume
    // again; the answer is not waited for.
    ~UdisksRelabel() override;

    bool start(const QString& device, const QString& label) override;
    bool isRunning() const override { return m_running; }

    // UDisks2's object path of a block device ("sdb1" -> .../block_devices/sdb1).
    static QString objectPath(const QString& device);

private:
    enum class Step { Unmount, SetLabel, Mount };
    QDBusMessage message(Step step) const;
    void call(Step step);
    void answered(Step step, const QDBusMessage& reply);
    void finish(bool labelled, const QString& mountPoint);

    QDBusConnection m_bus;
    QString m_path;
    QString m_label;
    bool m_labelled = false;
    bool m_running = false;
};
