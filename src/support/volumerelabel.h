#pragma once

#include <QObject>
#include <QString>

#include <memory>

// Relabels a mounted volume the way the desktop does it, without blocking the
// window (an authentication prompt may take minutes): unmount, set the label,
// mount again. Linux asks UDisks2 on the system bus; a platform without such a
// service has no relabeller.
class VolumeRelabel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~VolumeRelabel() override = default;

    // device: the kernel name of the block device ("sdb1"). False (and
    // nothing happens) while a run is going on; otherwise finished() follows
    // once, after start() has returned.
    virtual bool start(const QString& device, const QString& label) = 0;
    virtual bool isRunning() const = 0;

signals:
    // labelled: the new label is set. mountPoint: where the volume is mounted
    // afterwards, empty when it could not be mounted again (or was never
    // unmounted).
    void finished(bool labelled, const QString& mountPoint);
};

// Nothing where the platform has no such service.
std::unique_ptr<VolumeRelabel> makeVolumeRelabel(QObject* parent = nullptr);
