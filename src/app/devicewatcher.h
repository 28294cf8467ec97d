#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>

class QFileSystemWatcher;
class QSocketNotifier;

// Notices mounts appearing and disappearing. Desktops mount a stick after
// udev has announced it, so the mount table is what tells that a stick can
// be used. A fixture's table is an ordinary file and is watched as one.
class DeviceWatcher : public QObject {
    Q_OBJECT
public:
    explicit DeviceWatcher(const QString& sysroot, QObject* parent = nullptr);
    ~DeviceWatcher() override;

    bool active() const;
    void stop();

signals:
    void deviceArrived();
    void deviceRemoved();

private:
    void onTableChanged();
    QSet<QString> readMounts() const;

    QString m_tablePath;
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::unique_ptr<QFileSystemWatcher> m_fileWatcher;
    QSet<QString> m_mounts;
    std::unique_ptr<QAbstractNativeEventFilter> m_nativeFilter; // Windows: WM_DEVICECHANGE
};
