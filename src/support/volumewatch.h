#pragma once

#include <QObject>
#include <QString>

#include <memory>

// What the operating system tells about volumes coming and going.
enum class VolumeChange {
    // Something may have changed: a fresh look, compared with the last, tells what.
    Unknown,
    // A volume came; the system does not say which, so a fresh look is told whole.
    Arrived,
    // A volume left.
    Left,
};

// The source of "volumes may have changed". Linux watches the mount table
// (desktops mount a stick after udev has announced it, so the table is what
// tells that a stick can be used); Windows tells every window of a volume
// arriving or leaving.
class VolumeWatch : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~VolumeWatch() override = default;

    // False when the system could not be asked to tell anything.
    virtual bool active() const = 0;
    // Whether each change comes named (Arrived, Left) rather than as Unknown:
    // only then is no look at the drives needed to compare with.
    virtual bool namesChanges() const = 0;

signals:
    // Several changes in one turn of the event loop may come as one.
    void changed(VolumeChange change);
};

// The platform's watch of the volumes below sysroot ("/" on a real system; a
// fixture's mount table is an ordinary file and is watched as one).
std::unique_ptr<VolumeWatch> makeVolumeWatch(const QString& sysroot);
